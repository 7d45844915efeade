/*
 * Brings a chart that was already answered from stored bars up to date in the background. A
 * summary of that answer travels with the task, which asks for a quote, fetches daily bars if
 * needed, rebuilds the series and compares it with the summary. Store errors and missing data end
 * the task without a message to the page, because the chart already has something to show. The
 * cache is written before the comparison, so it holds the rebuilt series even when nothing is
 * sent.
 */
#include "market_data/router/candle_refresh.hpp"

#include <chrono>

#include "market/adjustment_change.hpp"
#include "market/candle_aggregation.hpp"
#include "market/live_bar_merge.hpp"
#include "market/market.hpp"
#include "market/market_json.hpp"
#include "market/provider_chain.hpp"
#include "market_data/router/chain_bars.hpp"
#include "market_data/router/quote_router.hpp"
#include "market_data/state_caches.hpp"
#include "state/app_state.hpp"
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
  // Two empty series are equal. The test also guards the reads below, which need a last bar on
  // both sides.
  if (candles.empty() || !served.last) return candles.empty() && !served.last;
  const Candle& b = candles.back();
  const ServedBar& s = *served.last;
  return b.date_ms == s.date_ms && b.close == s.close && b.high == s.high && b.low == s.low && b.volume == s.volume;
}

void emit_candles_updated(App& app, const CandlesResponse& answer) {
  try {
    app.events.emit(CANDLES_UPDATED_EVENT, serialize_candles_response(answer));
  } catch (...) {
    // The page misses one update; the cache already holds the new series.
  }
}

// The texts, summary and bars are taken by value because the caller may return long before this
// finishes; app is only referenced and must outlive the task.
asio::awaitable<void> refresh_candles_task(App& app, std::string thscode, std::string timeframe, std::string adjust,
                                           std::optional<std::string> note, ServedCandlesSummary served, bool stale,
                                           CandleList stored) {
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
  // Nobody waits here: the quote may take as long as a chain.
  if (adjust != "backward" && stock_market)
    quote = co_await live_snapshot_for_code(state, normalize_code(thscode), state.deadlines.chain);
  // Without a quote no change can be seen, so a "backward" series is fetched again only when it is
  // stale.
  const bool changed = quote && detect_adjustment_change(stored, *quote, adjust);

  std::optional<ChainBars> fetched;
  if (stale || changed) {
    ChainRequest req{thscode, adjust, key, scope, chain, false, /*keep_provider_copy=*/true, /*log_failover=*/false};
    fetched = co_await fetch_chain_bars(state, std::move(req));
  }
  // Without new bars only the live quote can change what the chart shows.
  if (!fetched && !quote) co_return;
  // Refers to one of two objects that both live until the coroutine ends, so it stays valid
  // without a copy.
  const CandleList& daily = fetched ? fetched->daily : stored;
  auto answer_note = fetched ? adjustment_notice(note, daily, quote, adjust) : note;
  auto merged = merge_live_snapshot(aggregate_daily_candles(daily, timeframe), quote, timeframe, adjust);
  // Newly fetched bars always go on; stored bars go on only if the quote really altered them.
  if (!fetched && !merged.live_merged) co_return;
  // The cache and the comparison both need the bars, so they come before the move into the answer.
  insert_candle_series_cache(state, thscode, timeframe, adjust, merged.candles);
  if (same_as_served(merged.candles, served)) co_return;
  const CandlesResponse answer{thscode,
                               timeframe,
                               adjust,
                               fetched ? fetched->provider : std::string("cache"),
                               merged.live_merged,
                               std::move(answer_note),
                               std::move(merged.candles)};
  emit_candles_updated(app, answer);
}

}  // namespace quorvel
