/*
 * Extends a chart's series backwards in time. The entry point loads the known bars, then chooses
 * by market: crypto bars come from one client, other supported markets walk a chain of daily
 * providers, and the rest get their bars back unchanged. Fetched bars are merged with the known or
 * stored ones, the merged series replaces the cached one, and the whole series is returned with
 * its growth and a flag for whether to ask again. Provider health is consulted and updated along
 * the chain.
 */
#include "commands/older_history.hpp"

#include <chrono>
#include <cstdio>

#include "commands/stored_api_key.hpp"
#include "json/json_writer.hpp"
#include "market/candle_aggregation.hpp"
#include "market/candle_dedup.hpp"
#include "market/candle_resample.hpp"
#include "market/market.hpp"
#include "market/market_json.hpp"
#include "market/provider_chain.hpp"
#include "market/series_origin.hpp"
#include "market/timeframe.hpp"
#include "market_data/load_cached_history.hpp"
#include "market_data/router/candle_router.hpp"
#include "market_data/router/daily_candles.hpp"
#include "market_data/state_caches.hpp"
#include "state/app_state.hpp"

namespace quorvel {

namespace asio = boost::asio;
using Answer = Result<LoadMoreCandlesResponse>;

namespace {

// Sizes are unsigned, so a series that shrank must give 0: from 100 to 90 bars, plain subtraction
// would wrap to a huge count.
std::size_t grown_by(std::size_t now, std::size_t before) { return now > before ? now - before : 0; }

// The series known before the call. Demo bars are answered back unchanged but never
// extended: fetched real bars replace them whole, so their length counts as 0.
struct Known {
  CandleList list;
  bool demo = false;
  std::size_t real_size() const { return demo ? 0 : list.size(); }
};

// Zero added and has_more false tell the caller to stop asking. The list is moved out, so known is
// spent afterwards.
LoadMoreCandlesResponse unchanged(Known known) { return {std::move(known.list), 0, false}; }

asio::awaitable<Answer> crypto_branch(AppState& state, const std::string& thscode, const std::string& timeframe,
                                      const std::string& adjust, std::int64_t before, Known known) {
  const bool intraday = is_intraday_timeframe(timeframe);
  const IntradayPlan plan = intraday_fetch_plan(timeframe);
  // Day-based charts of any length fetch daily bars, which are aggregated to the timeframe further
  // down.
  const std::string interval = intraday ? std::string(plan.base_timeframe) : std::string("1d");
  // Times are whole milliseconds, so before - 1 is the last instant earlier than the given one.
  auto bars = co_await fetch_crypto_candles(state.crypto_client, thscode, interval, CRYPTO_CANDLE_LIMIT, before - 1,
                                            state.provider_health);
  if (!bars || bars->empty()) co_return unchanged(std::move(known));
  const std::size_t old_len = known.real_size();
  if (intraday) {
    CandleList merged = plan.bucket_secs ? resample_candles(*bars, *plan.bucket_secs) : std::move(*bars);
    // Taken before the known bars are joined, so the threshold of 100 below measures this fetch
    // and not the merged length.
    const std::size_t count = merged.size();
    if (!known.demo) merged.insert(merged.end(), known.list.begin(), known.list.end());
    sort_candles_by_date(merged);
    dedup_candles_by_date(merged);
    insert_candle_series_cache(state, thscode, timeframe, adjust, merged);
    const std::size_t added = grown_by(merged.size(), old_len);
    co_return LoadMoreCandlesResponse{std::move(merged), added, added > 0 && count >= 100};
  }
  // Counts daily bars, not aggregated ones: 300 days make about 43 weekly bars but still pass the
  // threshold of 100.
  const std::size_t fetched = bars->size();
  (void)state.storage->upsert_candles(thscode, adjust, "crypto", *bars);
  auto stored = state.storage->load_candles(thscode, adjust, "crypto");
  // A failed read-back leaves the chart as it was rather than caching nothing over it.
  if (!stored) co_return unchanged(std::move(known));
  // Aggregating everything stored, old and new, lets a week split by the fetch boundary be built
  // from all its days.
  CandleList series = aggregate_daily_candles(*stored, timeframe);
  insert_candle_series_cache(state, thscode, timeframe, adjust, series);
  // Computed ahead of the return, because the braces there are evaluated left to right and series
  // is moved out first.
  const std::size_t added = grown_by(series.size(), old_len);
  co_return LoadMoreCandlesResponse{std::move(series), added, added > 0 && fetched >= 100};
}

// Tries providers in chain order until one yields a bar older than before. If none does, whether
// through errors or empty answers, the known series is returned and not an error.
asio::awaitable<Answer> chain_branch(AppState& state, Market market, std::int64_t floor, const std::string& thscode,
                                     const std::string& timeframe, const std::string& adjust, std::int64_t before,
                                     Known known) {
  auto stored_key = read_fuyao_api_key(*state.storage);
  if (!stored_key) co_return Error{stored_key.error()};
  const std::string key = stored_key->value_or("");
  auto policy = state.storage->get_app_kv("data_source_policy");
  if (!policy) co_return Error{policy.error()};
  const auto chain = provider_chain(market, policy->value_or("auto"), !key.empty());
  const std::string scope(market_scope_name(market));

  CandleList older;
  for (std::string_view provider : chain) {
    if (!state.provider_health.is_available(provider, scope)) continue;
    const auto started = std::chrono::steady_clock::now();
    auto bars = co_await fetch_daily_candles(state, std::string(provider), thscode, adjust, key, before - 1);
    if (!bars) {
      const std::string shown = fmt_provider_error(bars.error());
      // Only error kinds that count against health are recorded, but each failure is logged and
      // the next provider tried.
      if (counts_against_health(bars.error().kind)) state.provider_health.record_failure(provider, scope, shown);
      std::fprintf(stderr, "%s load_more_candles failover (%s): %s\n", std::string(provider).c_str(), thscode.c_str(),
                   shown.c_str());
      continue;
    }
    // Any answered call is a success for health, even one whose bars are all filtered out below.
    state.provider_health.record_success(provider, scope, elapsed_ms(started));
    // A provider may return bars outside the requested range: with before at 1000, a bar at 999 is
    // kept and one at 1000 dropped.
    for (const Candle& c : bars.value())
      if (c.date_ms < before) older.push_back(c);
    if (!older.empty()) break;
  }
  if (older.empty()) co_return unchanged(std::move(known));

  auto stored = state.storage->merge_unified_candles(thscode, adjust, older, false);
  if (!stored) co_return Error{stored.error()};
  // The chain gives daily bars only: they are stored, but an intraday chart keeps its
  // minute bars and has no older ones to get here.
  if (is_intraday_timeframe(timeframe)) co_return unchanged(std::move(known));
  CandleList series = aggregate_daily_candles(*stored, timeframe);
  insert_candle_series_cache(state, thscode, timeframe, adjust, series);
  const std::size_t added = grown_by(series.size(), known.real_size());
  // Asking again is worthwhile only if the series grew and the oldest stored bar is still later
  // than the market's floor. Growing from 200 to 260 bars above the floor gives 60 added and true.
  const bool has_more = !stored->empty() && stored->front().date_ms > floor && series.size() > known.real_size();
  co_return LoadMoreCandlesResponse{std::move(series), added, has_more};
}

}  // namespace

std::string serialize_load_more_response(const LoadMoreCandlesResponse& r) {
  // Starting size estimate of 140 characters a candle: 100 candles ask for 14064.
  json::JsonWriter w(64 + r.candles.size() * 140);
  w.begin_object();
  w.key("candles");
  write_candles(w, r.candles);
  w.field("added_count", static_cast<std::uint64_t>(r.added_count)).field("has_more", r.has_more);
  w.end_object();
  return std::move(w).str();
}

// The strings are taken by value so that they live in this coroutine's frame; the branches hold
// references to them across their own suspensions.
asio::awaitable<Answer> load_more_candles(AppState& state, std::string thscode, std::string timeframe,
                                          std::string adjust, std::int64_t before) {
  const Market market = classify_market(thscode);
  const std::int64_t floor = market == Market::Cn ? CN_HISTORY_FLOOR_MS : 0;
  // Stays empty when the history cannot be loaded, in which case every bar of the resulting series
  // counts as added.
  Known known;
  if (auto history = load_cached_history(state, thscode, timeframe, adjust))
    known = Known{**history, is_demo_series(*history)};
  // Nothing older can exist at or below the floor, so no provider is contacted.
  if (before <= floor) co_return unchanged(std::move(known));
  if (market == Market::Crypto)
    co_return co_await crypto_branch(state, thscode, timeframe, adjust, before, std::move(known));
  if (market == Market::Fx || market == Market::Metal) co_return unchanged(std::move(known));
  co_return co_await chain_branch(state, market, floor, thscode, timeframe, adjust, before, std::move(known));
}

}  // namespace quorvel
