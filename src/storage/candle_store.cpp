/*
 * Keeps price candles in the candles_cache table, one row per code, cache key and date. Plain
 * upserts and loads work on one provider's series. A merge works on the series kept under
 * "unified": it compares the stored closes with the incoming ones, then overlays the new rows or,
 * where replacement is allowed and the closes disagree, drops the old series first. The
 * any-provider load also answers a merge that brings no candles.
 */
#include <algorithm>
#include <cmath>
#include <map>

#include "storage/storage_impl.hpp"

namespace quorvel {
namespace {

constexpr const char* kUpsertCandle =
    "INSERT INTO candles_cache (thscode, adjust, date_ms, time_sec, open, high, low, close, volume, turnover)\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)\n"
    "ON CONFLICT(thscode, adjust, date_ms) DO UPDATE SET\n"
    "  time_sec = excluded.time_sec,\n"
    "  open = excluded.open,\n"
    "  high = excluded.high,\n"
    "  low = excluded.low,\n"
    "  close = excluded.close,\n"
    "  volume = excluded.volume,\n"
    "  turnover = excluded.turnover";

constexpr std::string_view kUnified = "unified";
constexpr std::string_view kFallbackOrder[] = {"unified", "tickflow", "tencent", "yahoo", "fuyao"};

// The result is stored in the adjust column, which keeps the providers' series apart in one table:
// provider "yahoo" with adjust "x" gives "yahoo:x".
std::string cache_key(std::string_view provider, std::string_view adjust) {
  std::string k(provider);
  k += ':';
  k += adjust;
  return k;
}

// Opens no transaction itself; the callers wrap it in one. A date that occurs twice in the list
// ends with the later candle, because the second insert takes the conflict branch.
void write_candles(sqlite3* db, std::string_view thscode, std::string_view key, const CandleList& candles) {
  sql::Stmt st(db, kUpsertCandle);
  // The code and the key stay bound from one row to the next.
  st.bind_all(thscode, key);
  for (const auto& c : candles) {
    st.bind(3, c.date_ms).bind(4, c.time).bind(5, c.open).bind(6, c.high).bind(7, c.low);
    st.bind(8, c.close).bind(9, c.volume).bind(10, c.turnover).run();
  }
}

CandleList read_candles(sqlite3* db, std::string_view thscode, std::string_view key) {
  // The column order must follow the member order of Candle, time before date, since the fields
  // are filled by position.
  sql::Stmt st(db,
               "SELECT time_sec, date_ms, open, high, low, close, volume, turnover\n"
               "FROM candles_cache\n"
               "WHERE thscode = ?1 AND adjust = ?2\n"
               "ORDER BY date_ms ASC");
  st.bind_all(thscode, key);
  CandleList out;
  while (st.step())
    out.push_back(Candle{st.i64(0), st.i64(1), st.f64(2), st.f64(3), st.f64(4), st.f64(5), st.f64(6), st.f64(7)});
  return out;
}

// Relative close differences above this mean the stored series came from another
// adjustment basis.
constexpr double kCloseTolerance = 0.005;
constexpr int kAgreeingDatesNeeded = 5;

// Walks the fresh candles from the last one back, looking only at dates where both series have a
// finite, positive close. One difference over the tolerance answers true; five agreeing dates, or
// running out of common ones, answer false.
bool closes_disagree(const CandleList& stored, const CandleList& fresh) {
  std::map<std::int64_t, double> closes;
  for (const auto& c : stored)
    if (std::isfinite(c.close) && c.close > 0) closes[c.date_ms] = c.close;
  if (closes.empty()) return false;
  int agreeing = 0;
  for (auto it = fresh.rbegin(); it != fresh.rend(); ++it) {
    const auto found = closes.find(it->date_ms);
    if (found == closes.end() || !std::isfinite(it->close) || !(it->close > 0)) continue;
    // Stored 10.00 against fresh 10.04 differs by 0.004 and counts as agreeing; 10.06 gives 0.006
    // and settles the answer at once.
    if (std::abs(it->close - found->second) / found->second > kCloseTolerance) return true;
    if (++agreeing >= kAgreeingDatesNeeded) return false;
  }
  return false;
}

// Sorted stably by date, keeping of each date the candle that came last.
CandleList last_candle_per_date(const CandleList& candles) {
  CandleList sorted = candles;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Candle& a, const Candle& b) { return a.date_ms < b.date_ms; });
  CandleList out;
  out.reserve(sorted.size());
  for (const auto& c : sorted) {
    // Dates 1, 2, 1 sort to 1, 1, 2 with equals in their given order, so the later candle of date
    // 1 overwrites the earlier.
    if (!out.empty() && out.back().date_ms == c.date_ms) out.back() = c;
    else out.push_back(c);
  }
  return out;
}

}  // namespace

Result<void> Storage::upsert_candles(std::string_view thscode, std::string_view adjust, std::string_view provider,
                                     const CandleList& candles) {
  if (candles.empty()) return {};
  const auto key = cache_key(provider, adjust);
  return impl_->locked([&](sqlite3* db) { sql::transaction(db, [&] { write_candles(db, thscode, key, candles); }); });
}

Result<CandleList> Storage::load_candles(std::string_view thscode, std::string_view adjust, std::string_view provider) {
  const auto key = cache_key(provider, adjust);
  return impl_->locked([&](sqlite3* db) { return read_candles(db, thscode, key); });
}

Result<CandleList> Storage::load_cached_candles_any_provider(std::string_view thscode, std::string_view adjust) {
  for (const auto provider : kFallbackOrder) {
    auto r = load_candles(thscode, adjust, provider);
    // An error ends the search too, so a failed read is not taken for an empty series.
    if (!r || !r->empty()) return r;
  }
  return CandleList{};
}

Result<CandleList> Storage::merge_unified_candles(std::string_view thscode, std::string_view adjust,
                                                  const CandleList& candles, bool allow_replace) {
  if (candles.empty()) return load_cached_candles_any_provider(thscode, adjust);
  // Read, decide and write in one transaction, so a concurrent merge of the same series
  // cannot slip between them.
  const auto key = cache_key(kUnified, adjust);
  return impl_->locked([&](sqlite3* db) {
    CandleList answer;
    sql::transaction(db, [&] {
      const CandleList stored = read_candles(db, thscode, key);
      if (allow_replace && closes_disagree(stored, candles)) {
        // Without the delete, old rows on dates the new candles lack would survive and mix two
        // adjustment bases.
        sql::Stmt(db, "DELETE FROM candles_cache WHERE thscode = ?1 AND adjust = ?2").bind_all(thscode, key).run();
        write_candles(db, thscode, key, candles);
        // For each date the rows hold the last candle of that date in the given order.
        answer = last_candle_per_date(candles);
      } else {
        write_candles(db, thscode, key, candles);
        // Read back because stored dates absent from the new candles belong to the answer too.
        answer = read_candles(db, thscode, key);
      }
    });
    return answer;
  });
}

}  // namespace quorvel
