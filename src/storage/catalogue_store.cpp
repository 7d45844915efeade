#include <algorithm>
#include <chrono>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "storage/storage_impl.hpp"
#include "util/text.hpp"

namespace quorvel {

std::string unicode_upper(std::string_view s) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())))
      .toUpper(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

std::vector<TickerInfo> scan_catalogue(sqlite3* db, std::string_view q, std::string_view Q, std::size_t limit) {
  // LIKE already ignores ASCII case and UPPER() folds only ASCII, so "UPPER(x) LIKE p"
  // and "x LIKE p" select the same rows; the filter skips UPPER() on every row of the
  // scan. Ranking keeps it: the exact comparison needs it.
  sql::Stmt st(db,
               "SELECT thscode, ticker, name, exchange, asset_type, currency\n"
               "FROM instruments_catalog\n"
               "WHERE thscode LIKE ?1\n"
               "   OR ticker LIKE ?1\n"
               "   OR name LIKE ?2\n"
               "ORDER BY\n"
               "  CASE\n"
               "    WHEN UPPER(ticker) = ?3 OR UPPER(thscode) = ?3 THEN 0\n"
               "    WHEN UPPER(ticker) LIKE ?4 OR UPPER(thscode) LIKE ?4 THEN 1\n"
               "    WHEN name LIKE ?5 THEN 2\n"
               "    ELSE 3\n"
               "  END,\n"
               "  LENGTH(ticker) ASC,\n"
               "  thscode ASC\n"
               "LIMIT ?6");
  const std::string code_key(Q), name_key(q);
  st.bind_all("%" + code_key + "%", "%" + name_key + "%", code_key, code_key + "%", name_key + "%",
              static_cast<std::int64_t>(limit));
  std::vector<TickerInfo> out;
  while (st.step()) out.push_back(TickerInfo{st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5)});
  return out;
}

namespace {

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

Result<std::int64_t> Storage::count_instruments() {
  return impl_->locked([](sqlite3* db) {
    sql::Stmt st(db, "SELECT COUNT(*) FROM instruments_catalog");
    st.step();
    return st.i64(0);
  });
}

Result<std::optional<std::int64_t>> Storage::catalog_last_updated(std::string_view market_group) {
  return impl_->locked([&](sqlite3* db) {
    sql::Stmt st(db, "SELECT MAX(updated_at) FROM instruments_catalog WHERE market_group = ?1");
    st.bind(1, market_group);
    st.step();
    return st.opt_i64(0);
  });
}

Result<std::size_t> Storage::upsert_instruments(std::string_view market_group, const std::vector<TickerInfo>& items) {
  if (items.empty()) return std::size_t{0};
  const std::int64_t updated_at = now_ms();
  return impl_->locked([&](sqlite3* db) {
    const std::uint64_t write = ++impl_->catalogue_writes;
    sql::transaction(db, [&] {
      sql::Stmt st(
          db,
          impl_->cache.get(
              db,
              "INSERT INTO instruments_catalog (thscode, ticker, name, exchange, asset_type, currency, market_group, updated_at)\n"
              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)\n"
              "ON CONFLICT(thscode) DO UPDATE SET\n"
              "  ticker = excluded.ticker,\n"
              "  name = excluded.name,\n"
              "  exchange = excluded.exchange,\n"
              "  asset_type = excluded.asset_type,\n"
              "  currency = excluded.currency,\n"
              "  market_group = excluded.market_group,\n"
              "  updated_at = excluded.updated_at"));
      for (const auto& t : items)
        st.bind_all(t.thscode, t.ticker, t.name, t.exchange, t.asset_type, t.currency, market_group, updated_at).run();
    });
    impl_->catalogue.apply(items, write);  // only once committed
    return items.size();
  });
}

Result<std::vector<TickerInfo>> Storage::search_instruments(std::string_view query, std::size_t limit) {
  const std::string q = trimmed(query);
  if (q.empty()) return std::vector<TickerInfo>{};
  const std::string Q = unicode_upper(q);
  const auto clamped = std::clamp<std::size_t>(limit, 1, 100);
  // "%" and "_" are LIKE wildcards in the query and a NUL ends a LIKE pattern early:
  // such queries are answered by the table itself. Everything else by the in-memory
  // copy, which gives the same rows in the same order.
  constexpr std::string_view kLikeSyntax("%_\0", 3);
  if (q.find_first_of(kLikeSyntax) == std::string::npos && Q.find_first_of(kLikeSyntax) == std::string::npos)
    return impl_->locked([&](sqlite3* db) {
      impl_->catalogue.refresh(db, impl_->catalogue_writes);
      return impl_->catalogue.search(q, Q, clamped);
    });
  return impl_->locked([&](sqlite3* db) { return scan_catalogue(db, q, Q, clamped); });
}

}  // namespace quorvel
