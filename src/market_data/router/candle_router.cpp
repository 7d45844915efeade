#include "market_data/router/candle_router.hpp"

#include <chrono>
#include <cstdio>

#include <fmt/format.h>

#include "async/bounded_wait.hpp"
#include "async/join_all.hpp"
#include "market/adjustment_change.hpp"
#include "market/cache_freshness.hpp"
#include "market/candle_aggregation.hpp"
#include "market/candle_resample.hpp"
#include "market/demo_market_data.hpp"
#include "market/live_bar_merge.hpp"
#include "market/market.hpp"
#include "market/provider_chain.hpp"
#include "market/series_origin.hpp"
#include "market/timeframe.hpp"
#include "market_data/router/candle_refresh.hpp"
#include "market_data/router/chain_bars.hpp"
#include "market_data/router/daily_candles.hpp"
#include "market_data/router/minute_fetchers.hpp"
#include "market_data/router/quote_router.hpp"
#include "market_data/state_caches.hpp"
#include "state/app_state.hpp"
#include "util/text.hpp"

namespace quorvel {

namespace asio = boost::asio;

namespace {

// Gates the two Sina minute steps; with another base timeframe they are skipped and the walk goes
// on.
bool is_minute_base(std::string_view base) { return base == "5m" || base == "15m" || base == "30m" || base == "60m"; }

std::optional<std::string> text_note(std::string_view note) { return std::string(note); }

// Demo bars are daily bars: an intraday chart says so.
std::optional<std::string> demo_note(bool intraday) { return std::string(intraday ? DEMO_INTRADAY_NOTE : DEMO_NOTE); }

// Builds the answers of one request; each is cached under the request's key first.
struct Answers {
  // These are references, so an Answers must not outlive the request's strings. Both users keep
  // those strings as coroutine parameters, which live as long as the coroutine does.
  AppState& state;
  const std::string& thscode;
  const std::string& timeframe;
  const std::string& adjust;

  CandlesResponse answer(CandleList bars, std::string source, std::optional<std::string> note, bool live_merged,
                         bool demo = false) {
    // Made before the bars are moved into the response below. For demo bars the cached copy
    // carries the demo mark, so later readers can tell them from real prices.
    SharedCandles copy = demo ? share_demo_candles(bars) : share_candles(bars);
    insert_candle_series_cache(state, thscode, timeframe, adjust, std::move(copy));
    return CandlesResponse{thscode,     timeframe,       adjust,         std::move(source),
                           live_merged, std::move(note), std::move(bars)};
  }
  CandleList daily_for_timeframe(const CandleList& daily) const { return aggregate_daily_candles(daily, timeframe); }
  // Daily bars for the timeframe with the live quote merged.
  CandlesResponse merged(const CandleList& daily, const std::optional<QuoteSnapshot>& quote, std::string source,
                         std::optional<std::string> note) {
    // Aggregation comes first, so the quote is merged into a bar of the chart's own timeframe, for
    // example the current week and not a single day.
    auto m = merge_live_snapshot(daily_for_timeframe(daily), quote, timeframe, adjust);
    return answer(std::move(m.candles), std::move(source), std::move(note), m.live_merged);
  }
  // Minute bars of a stock market are cut on its sessions; crypto and FX trade round the clock.
  CandleList resampled(CandleList bars, const IntradayPlan& plan, bool end_stamped = false) const {
    // Without a bucket the fetched bars already have the wanted width.
    if (!plan.bucket_secs) return bars;
    return resample_session_candles(bars, *plan.bucket_secs, classify_market(thscode), end_stamped);
  }
};

}  // namespace

namespace {

// With force, steps 3 and 4 ignore provider health, and step 5 leaves the stored bars aside until
// the chain has failed. A null app means that no background refresh can be started, so stored bars
// then wait for the quote.
asio::awaitable<CandlesResult> route_sources(AppState& state, App* app, std::string thscode, std::string timeframe,
                                             std::string adjust, bool force, bool intraday,
                                             std::optional<std::string> note) {
  Storage& store = *state.storage;
  auto stored_key = store.get_app_kv("fuyao_api_key");
  if (!stored_key) co_return Error{stored_key.error()};
  const std::string key = stored_key->has_value() ? trimmed(**stored_key) : std::string();
  const IntradayPlan plan = intraday_fetch_plan(timeframe);
  Answers out{state, thscode, timeframe, adjust};

  // Step 1: crypto.
  if (is_crypto_code(thscode)) {
    const std::string interval = intraday ? std::string(plan.base_timeframe) : std::string("1d");
    // The fetch receives a pointer to this name and may change it; the answer reports whatever it
    // holds afterwards.
    std::string host = "binance";
    auto bars = co_await fetch_crypto_candles(state.crypto_client, thscode, interval, CRYPTO_CANDLE_LIMIT, std::nullopt,
                                              state.provider_health, &host);
    if (bars && !bars->empty()) {
      // Minute bars are answered but not stored: the "crypto" series is read back as daily bars
      // and aggregated, so other widths would spoil it.
      if (intraday) co_return out.answer(out.resampled(std::move(*bars), plan), host, std::nullopt, true);
      (void)store.upsert_candles(thscode, adjust, "crypto", *bars);
      co_return out.answer(out.daily_for_timeframe(*bars), host, std::nullopt, true);
    }
    // The stored series is daily, so an intraday chart does not take it here and goes on to the
    // later steps.
    if (!intraday) {
      auto cached = store.load_candles(thscode, adjust, "crypto");
      if (cached && !cached->empty())
        co_return out.answer(out.daily_for_timeframe(*cached), "cache", text_note(CRYPTO_CACHE_NOTE), false);
    }
  }

  // Step 2: FX, metals and international futures.
  if (is_fx_or_metal_code(thscode)) {
    // Minute bars are asked for FX codes only. Metals, and FX codes whose minute fetch failed,
    // continue with daily bars even on an intraday chart, and the answer then carries
    // METALS_DAILY_NOTE.
    if (intraday && is_fx_code(thscode) && is_minute_base(plan.base_timeframe)) {
      auto bars = co_await fetch_sina_fx_minute_candles(state, thscode, std::string(plan.base_timeframe));
      if (bars) co_return out.answer(out.resampled(std::move(*bars), plan), "sina_global", std::nullopt, true);
    }
    auto bars = co_await fetch_sina_global_daily_candles(state, thscode);
    if (bars && !bars->empty()) {
      (void)store.upsert_candles(thscode, adjust, "sina_global", *bars);
      co_return out.answer(out.daily_for_timeframe(*bars), "sina_global",
                           intraday ? text_note(METALS_DAILY_NOTE) : std::nullopt, true);
    }
    auto cached = store.load_candles(thscode, adjust, "sina_global");
    if (cached && !cached->empty())
      co_return out.answer(out.daily_for_timeframe(*cached), "cache", text_note(GLOBAL_CACHE_NOTE), false);
  }

  // Step 3: A-share minute bars from Sina.
  if (intraday && is_cn_code(thscode) && is_minute_base(plan.base_timeframe) &&
      (force || state.provider_health.is_available("sina_cn_minute"))) {
    const auto started = std::chrono::steady_clock::now();
    auto bars = co_await fetch_sina_cn_minute_candles(state, thscode, std::string(plan.base_timeframe), started);
    // These bars carry the time they end. Read as a start, a 5m bar stamped 10:30 would cover
    // 10:30 to 10:35 instead of 10:25 to 10:30 and could land in the wrong bucket.
    if (bars && !bars->empty())
      co_return out.answer(out.resampled(std::move(*bars), plan, /*end_stamped=*/true), "sina", std::nullopt, true);
  }

  // Step 4: Yahoo minute bars.
  const Market market = classify_market(thscode);
  const std::string scope(market_scope_name(market));
  const bool stock_market = market == Market::Cn || market == Market::Hk || market == Market::Us;
  if (stock_market && intraday && (force || state.provider_health.is_available("yahoo", scope))) {
    const auto started = std::chrono::steady_clock::now();
    auto bars = co_await fetch_yahoo_intraday_candles(state, thscode, std::string(plan.base_timeframe), scope, started);
    if (bars && !bars->empty())
      co_return out.answer(out.resampled(std::move(*bars), plan), "yahoo", std::nullopt, true);
    // A failure is logged, an empty list is not; both go on to the daily chain.
    if (!bars)
      std::fprintf(stderr, "yahoo intraday failover (%s %s): %s\n", thscode.c_str(), timeframe.c_str(),
                   bars.error().c_str());
  }

  // Step 5: the daily provider chain with the stored candles.
  auto policy = store.get_app_kv("data_source_policy");
  if (!policy) co_return Error{policy.error()};
  // A policy that was never set counts as "auto". A key made of spaces was trimmed to nothing
  // above, so it counts as no key.
  const auto chain = provider_chain(market, policy->value_or("auto"), !key.empty());
  CandleList stored;
  // A forced request keeps this list empty, which makes the chain run whatever the age of the
  // stored bars.
  if (!force) {
    auto s = store.load_cached_candles_any_provider(thscode, adjust);
    if (!s) co_return Error{s.error()};
    stored = std::move(*s);
  }
  const bool wants_quote = adjust != "backward" && stock_market;

  // Stored bars are answered at once with the quote the cache holds; the live quote, a
  // stale series' refresh and an adjustment check follow in the background.
  if (!stored.empty() && app != nullptr) {
    std::optional<QuoteSnapshot> cached_quote;
    if (wants_quote) cached_quote = get_snapshot_cache(state, normalize_code(thscode), ROUTER_SNAPSHOT_MAX_AGE);
    const bool changed = cached_quote && detect_adjustment_change(stored, *cached_quote, adjust);
    // An adjustment change overrides the date: bars from today still need a refresh when their
    // past prices were recalculated.
    const bool fresh = !changed && is_cache_fresh(stored.back().date_ms, unix_now_ms(), adjust);
    CandlesResponse r = out.merged(stored, cached_quote, "cache", note);
    // The summary is taken from the very bars being returned, so the refresh can tell whether the
    // chart needs an update. The task gets the plain stored bars, without the merged quote, so
    // that a newer quote is merged into clean data.
    app->runtime.spawn(
        refresh_candles_task(*app, thscode, timeframe, adjust, note, summarize_served(r.candles), !fresh, stored),
        "candle refresh");
    co_return r;
  }

  // The live quote and the chain side by side: a silent quote source does not hold the bars.
  auto ask_quote = [](AppState& s, bool wanted, std::string code) -> asio::awaitable<std::optional<QuoteSnapshot>> {
    if (!wanted) co_return std::nullopt;
    co_return co_await live_snapshot_for_code(s, std::move(code));
  };
  // Bars can be present here only when app is null: with an app they were answered above, and a
  // forced request has not loaded them.
  const bool ask_chain = stored.empty() || !is_cache_fresh(stored.back().date_ms, unix_now_ms(), adjust);
  // Captures nothing on purpose: captures of a coroutine lambda live in the lambda object and not
  // in the coroutine frame, so the values come in as parameters.
  auto run_chain = [](AppState& s, bool wanted, ChainRequest req) -> asio::awaitable<std::optional<ChainBars>> {
    if (!wanted) co_return std::nullopt;
    co_return co_await fetch_chain_bars(s, std::move(req));
  };
  const ChainRequest req{thscode, adjust, key, scope, chain, force, /*keep_provider_copy=*/false};
  auto quote_task = ask_quote(state, wants_quote, normalize_code(thscode));
  auto chain_task = run_chain(state, ask_chain, req);
  auto [quote, fetched] = co_await join_both(std::move(quote_task), std::move(chain_task));
  const bool changed = quote && detect_adjustment_change(stored, *quote, adjust);
  // Whether prices were re-adjusted is known only once the quote is in. If the chain was skipped
  // because the bars looked fresh, it is asked now; if it already ran, it is not asked again.
  if (changed && !ask_chain) fetched = co_await fetch_chain_bars(state, req);

  // Fresh bars without an adjustment change need no fetch, so they are answered with their
  // original note.
  if (!stored.empty() && !changed && !ask_chain) co_return out.merged(stored, quote, "cache", note);
  if (fetched) {
    auto answer_note = adjustment_notice(note, fetched->daily, quote, adjust);
    co_return out.merged(fetched->daily, quote, fetched->provider, std::move(answer_note));
  }

  // A forced refresh that reached no source still has the stored bars to show: they are
  // real prices, so they are answered as stored, not replaced by invented ones.
  if (stored.empty() && force) {
    auto s = store.load_cached_candles_any_provider(thscode, adjust);
    if (s) stored = std::move(*s);
  }
  // Reached when the chain gave nothing. Stored bars are shown even if they are out of date, and
  // CHAIN_CACHE_NOTE replaces the request's own note.
  if (!stored.empty()) co_return out.merged(stored, quote, "cache", text_note(CHAIN_CACHE_NOTE));
  co_return out.answer(out.daily_for_timeframe(demo_candles(thscode)), "demo", demo_note(intraday), false, true);
}

}  // namespace

// The fetch may go on after this has returned and still uses state and app, so both must outlive
// it.
asio::awaitable<CandlesResult> route_candles(AppState& state, App* app, std::string thscode, std::string timeframe,
                                             std::string adjust, bool force, bool intraday,
                                             std::optional<std::string> note) {
  // A forced request has no time limit here: the caller waits for the whole walk and gets its real
  // outcome.
  if (force) co_return co_await route_sources(state, app, thscode, timeframe, adjust, force, intraday, note);
  auto ex = co_await asio::this_coro::executor;
  auto task = BoundedTask<CandlesResult>::start(
      ex, route_sources(state, app, thscode, timeframe, adjust, false, intraday, note), "candle routing");
  if (auto r = co_await task.wait_for(state.deadlines.first_answer)) co_return std::move(*r);

  // No source has answered in time: stored bars, else demo bars, now; the fetch goes on
  // and its real bars replace these on the page.
  Answers out{state, thscode, timeframe, adjust};
  CandlesResponse answer;
  auto stored = state.storage->load_cached_candles_any_provider(thscode, adjust);
  // A failed read is treated like an empty store, so the chart still gets demo bars.
  if (stored && !stored->empty())
    answer = out.answer(out.daily_for_timeframe(*stored), "cache", text_note(CHAIN_CACHE_NOTE), false);
  else answer = out.answer(out.daily_for_timeframe(demo_candles(thscode)), "demo", demo_note(intraday), false, true);
  // Real bars that come late also take the cache back from the stand-in cached above, even
  // when the fetch ended between the wait and that insert.
  task.on_late(
      [&state, app, thscode, timeframe, adjust, served = summarize_served(answer.candles)](CandlesResult late) {
        if (!late || late->source == "demo") return;
        insert_candle_series_cache(state, thscode, timeframe, adjust, share_candles(late->candles));
        // Checked after the cache write, so the cache gets the real bars even when there is no
        // page to tell or the page already shows the same ones.
        if (app == nullptr || same_as_served(late->candles, served)) return;
        emit_candles_updated(*app, *late);
      });
  co_return answer;
}

}  // namespace quorvel
