#include "market/candle_resample.hpp"

#include "market/china_time.hpp"

#include <vector>

namespace quorvel {

CandleList resample_candles(const CandleList& candles, std::int64_t bucket_secs) {
  if (candles.empty() || bucket_secs <= 0) return candles;
  CandleList out;
  std::int64_t prev_index = 0;
  for (const Candle& c : candles) {
    const std::int64_t index = floor_div(c.time, bucket_secs);
    if (out.empty() || index != prev_index) {
      Candle bar = c;
      bar.time = index * bucket_secs;
      bar.date_ms = bar.time * 1000;
      out.push_back(bar);
      prev_index = index;
      continue;
    }
    fold_candle(out.back(), c);
  }
  return out;
}

namespace {

struct Session {
  std::int64_t start, end;  // seconds of the local day
};

// Regular sessions in the exchange's own clock.
std::vector<Session> sessions_of(Market market) {
  switch (market) {
    case Market::Cn: return {{9 * 3600 + 1800, 11 * 3600 + 1800}, {13 * 3600, 15 * 3600}};
    case Market::Hk: return {{9 * 3600 + 1800, 12 * 3600}, {13 * 3600, 16 * 3600}};
    case Market::Us: return {{9 * 3600 + 1800, 16 * 3600}};
    default: return {};
  }
}

std::int64_t local_offset(Market market, std::int64_t unix_secs) {
  return market == Market::Us ? us_eastern_offset_secs(unix_secs) : CHINA_OFFSET_SECS;
}

// Trading seconds from the open up to `sod`; between sessions and after the close, the
// last trading second before it.
std::int64_t trading_elapsed(const std::vector<Session>& sessions, std::int64_t sod) {
  std::int64_t done = 0;
  for (const auto& s : sessions) {
    if (sod < s.start) return done == 0 ? 0 : done - 1;
    if (sod < s.end) return done + (sod - s.start);
    done += s.end - s.start;
  }
  return done - 1;
}

// The clock second of the local day at which `elapsed` trading seconds are done.
std::int64_t clock_of_elapsed(const std::vector<Session>& sessions, std::int64_t elapsed) {
  for (const auto& s : sessions) {
    if (elapsed < s.end - s.start) return s.start + elapsed;
    elapsed -= s.end - s.start;
  }
  return sessions.back().end;
}

}  // namespace

CandleList resample_session_candles(const CandleList& candles, std::int64_t bucket_secs, Market market,
                                    bool end_stamped) {
  const auto sessions = sessions_of(market);
  if (sessions.empty()) return resample_candles(candles, bucket_secs);
  if (candles.empty() || bucket_secs <= 0) return candles;
  CandleList out;
  std::int64_t prev_day = 0, prev_index = 0;
  for (const Candle& c : candles) {
    // An end-stamped bar is placed by its last second, inside the interval it covers.
    const std::int64_t at = c.time - (end_stamped ? 1 : 0);
    const std::int64_t offset = local_offset(market, at);
    const std::int64_t local = at + offset;
    const std::int64_t day = floor_div(local, SECS_PER_DAY);
    const std::int64_t index = trading_elapsed(sessions, local - day * SECS_PER_DAY) / bucket_secs;
    if (out.empty() || day != prev_day || index != prev_index) {
      Candle bar = c;
      bar.time = day * SECS_PER_DAY + clock_of_elapsed(sessions, index * bucket_secs) - offset;
      bar.date_ms = bar.time * 1000;
      out.push_back(bar);
      prev_day = day;
      prev_index = index;
      continue;
    }
    fold_candle(out.back(), c);
  }
  return out;
}

}  // namespace quorvel
