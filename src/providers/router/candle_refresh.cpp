#include "providers/router/candle_refresh.hpp"

#include <chrono>

#include "lib/app_state.hpp"
#include "providers/adjustment_change.hpp"
#include "providers/candle_aggregation.hpp"
#include "providers/live_bar_merge.hpp"
#include "providers/market.hpp"
#include "providers/market_json.hpp"
#include "providers/provider_chain.hpp"
#include "providers/router/daily_candles.hpp"
#include "providers/router/quote_router.hpp"
#include "providers/state_caches.hpp"
#include "util/text.hpp"

namespace quorvel {

namespace asio = boost::asio;

ServedCandlesSummary summarize_served(const CandleList& candles) {
  ServedCandlesSummary s;
  s.count = candles.size();
  if (!candles.empty()) {
    const Candle& b = candles.back();
    s.last = ServedBar{b.date_ms, b.close, b.high, b.low, b.volume};
  }
  return s;
}

bool same_as_served(const CandleList& candles, const ServedCandlesSummary& served) {
  if (candles.size() != served.count) return false;
  if (candles.empty() || !served.last) return candles.empty() && !served.last;
  const Candle& b = candles.back();
  const ServedBar& s = *served.last;
  return b.date_ms == s.date_ms && b.close == s.close && b.high == s.high && b.low == s.low &&
         b.volume == s.volume;
}

asio::awaitable<void> refresh_candles_task(App& app, std::string thscode, std::string timeframe,
                                           std::string adjust, std::optional<std::string> note,
                                           ServedCandlesSummary served) {
  AppState& state = app.state;
  Storage& store = *state.storage;
  auto stored_key = store.get_app_kv("fuyao_api_key");
  if (!stored_key) co_return;
  const std::string key = stored_key->has_value() ? trimmed(**stored_key) : std::string();
  const Market market = classify_market(thscode);
  auto policy = store.get_app_kv("data_source_policy");
  if (!policy) co_return;
  const auto chain = provider_chain(market, policy->value_or("auto"), !key.empty());
  const std::string scope(market_scope_name(market));

  std::optional<QuoteSnapshot> quote;
  const bool stock_market = market == Market::Cn || market == Market::Hk || market == Market::Us;
  if (adjust != "backward" && stock_market) quote = co_await live_snapshot_for_code(state, normalize_code(thscode));

  for (std::string_view provider : chain) {
    if (!state.provider_health.is_available(provider, scope)) continue;
    const auto started = std::chrono::steady_clock::now();
    auto bars = co_await fetch_daily_candles(state, std::string(provider), thscode, adjust, key, std::nullopt);
    if (!bars) {
      if (counts_against_health(bars.error().kind))
        state.provider_health.record_failure(provider, scope, fmt_provider_error(bars.error()));
      continue;
    }
    if (bars.value().empty()) continue;
    state.provider_health.record_success(provider, scope, elapsed_ms(started));
    CandleList daily = std::move(bars).value();
    (void)store.upsert_candles(thscode, adjust, provider, daily);
    // The router answers the "unified" series first: fold the fresh bars into it too, or
    // a stale (or since re-adjusted) unified series would be answered again next time.
    auto unified = store.merge_unified_candles(thscode, adjust, daily, true);
    if (unified && !unified->empty()) {
      daily = std::move(*unified);
    } else if (auto read_back = store.load_candles(thscode, adjust, provider); read_back && !read_back->empty()) {
      daily = std::move(*read_back);
    }
    auto answer_note = adjustment_notice(note, daily, quote, adjust);
    auto merged = merge_live_snapshot(aggregate_daily_candles(daily, timeframe), quote, timeframe, adjust);
    insert_candle_series_cache(state, thscode, timeframe, adjust, merged.candles);
    if (same_as_served(merged.candles, served)) co_return;
    const CandlesResponse answer{thscode, timeframe, adjust, std::string(provider), merged.live_merged,
                                 std::move(answer_note), std::move(merged.candles)};
    try {
      app.events.emit(CANDLES_UPDATED_EVENT, serialize_candles_response(answer));
    } catch (...) {
      // The page misses one update; the cache already holds the new series.
    }
    co_return;
  }
}

}  // namespace quorvel
