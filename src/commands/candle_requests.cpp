/*
 * Serves a candle series from memory when it can and otherwise through a fetch that identical
 * requests share. request_candles first tries in_memory_candles, then looks in the in-flight map
 * under its lock to decide whether it leads a fetch or follows one. A leader runs the route,
 * removes its map entry and then delivers the result; a follower waits for that delivery. Both
 * paths end in a CandlesAnswer, which either shares the cached list or owns the fetched one.
 */
#include "commands/candle_requests.hpp"

#include <exception>
#include <new>

#include <fmt/format.h>

#include "host/command_core.hpp"
#include "market/live_bar_merge.hpp"
#include "market/market.hpp"
#include "market/series_origin.hpp"
#include "market/timeframe.hpp"
#include "market_data/router/candle_router.hpp"
#include "market_data/state_caches.hpp"
#include "state/app_state.hpp"
#include "state/snapshot_cache.hpp"

namespace quorvel {

namespace asio = boost::asio;

namespace {

// For Fx the answer depends on the base timeframe the fetch plan picks, not on the one requested:
// a base of 5m, 15m, 30m or 60m counts, and another base such as 1m does not. Markets outside the
// five named here have no minute source.
bool has_minute_source(Market market, const std::string& timeframe) {
  if (market == Market::Cn || market == Market::Hk || market == Market::Us || market == Market::Crypto) return true;
  if (market != Market::Fx) return false;
  const auto base = intraday_fetch_plan(timeframe).base_timeframe;
  return base == "5m" || base == "15m" || base == "30m" || base == "60m";
}

std::optional<std::string> intraday_note(bool intraday) {
  if (!intraday) return std::nullopt;
  return std::string(INTRADAY_DAILY_NOTE);
}

// The null shared list makes candles() fall back to the bars inside the response.
Result<CandlesAnswer> owned(CandlesResult r) {
  if (!r) return Error{r.error()};
  return CandlesAnswer{std::move(*r), nullptr};
}

}  // namespace

CandleRouteFn default_candle_route() {
  return [](App& app, std::string thscode, std::string timeframe, std::string adjust, bool force, bool intraday,
            std::optional<std::string> note) {
    return route_candles(app.state, &app, std::move(thscode), std::move(timeframe), std::move(adjust), force, intraday,
                         std::move(note));
  };
}

std::optional<CandlesAnswer> in_memory_candles(App& app, const std::string& thscode, const std::string& timeframe,
                                               const std::string& adjust) {
  AppState& state = app.state;
  SharedCandles hit = get_candle_series_cache(state, thscode, timeframe, adjust);
  if (!hit || hit->empty()) return std::nullopt;
  // Demo bars stand in for an outage, not for good: after a while the sources are asked again.
  if (auto age = demo_series_age(hit); age && *age >= state.deadlines.demo_retry) return std::nullopt;
  const Market market = classify_market(thscode);
  const bool intraday = is_intraday_timeframe(timeframe);
  const bool minute_source = intraday && has_minute_source(market, timeframe);
  // Daily stock bars start out as not live and become so only if a quote is merged below.
  bool live =
      market == Market::Crypto || market == Market::Fx || market == Market::Metal || (intraday && minute_source);
  const bool stock_market = market == Market::Cn || market == Market::Hk || market == Market::Us;
  // Copied into a string now, because hit may be replaced by the merged list further down.
  const std::string source(cached_series_source(hit));
  // Backward adjustment scales recent prices away from the traded ones, so a raw quote would not
  // fit the last bar.
  if (!intraday && adjust != "backward" && stock_market) {
    // Quotes are kept under the canonical code, whatever case or blanks the chart sent.
    if (auto quote = get_snapshot_cache(state, normalize_code(thscode), LIVE_MERGE_SNAPSHOT_MAX_AGE)) {
      auto merged = merge_live_snapshot(*hit, quote, timeframe, adjust);
      if (merged.live_merged) {
        // The merged bars go into the cache as a new list, so an answer still sharing the old one
        // keeps reading unchanged data.
        hit = insert_candle_series_cache(state, thscode, timeframe, adjust,
                                         share_candles_like(hit, std::move(merged.candles)));
        live = true;
      }
    }
  }
  CandlesResponse head{
      thscode, timeframe, adjust, source, live, intraday && !minute_source ? intraday_note(true) : std::nullopt, {}};
  return CandlesAnswer{std::move(head), std::move(hit)};
}

asio::awaitable<Result<CandlesAnswer>> request_candles(App& app, std::string thscode, std::string timeframe,
                                                       std::string adjust, bool force, const CandleRouteFn& route) {
  const bool intraday = is_intraday_timeframe(timeframe);
  if (!force) {
    if (auto answer = in_memory_candles(app, thscode, timeframe, adjust)) co_return std::move(*answer);
  }

  InFlightCandleFetches& inflight = app.state.inflight_candle_fetches;
  SeriesKey key{thscode, timeframe, adjust};
  std::shared_ptr<PendingCandleFetch> leading, following;
  {
    auto guard = co_await inflight.mu.lock();
    auto it = inflight.map.find(key);
    // A forced request skips this branch and takes over the map entry, so unforced requests that
    // come later can follow it. An entry that is no longer open is replaced too. The lock covers
    // only this choice, never the fetch.
    if (!force && it != inflight.map.end() && it->second->open()) {
      following = it->second;
    } else {
      leading = std::make_shared<PendingCandleFetch>();
      inflight.map.insert_or_assign(key, leading);
    }
  }

  if (following) {
    auto delivered = co_await following->receive();
    // The leader ended without a result: route alone, registering nothing.
    if (!delivered)
      delivered = co_await route(app, thscode, timeframe, adjust, false, intraday, intraday_note(intraday));
    co_return owned(std::move(*delivered));
  }

  // Closes the fetch without a result should this task end before sending.
  PendingCandleFetchSender sender(leading);
  std::optional<CandlesResult> result;
  // Exceptions become error results here, so that followers receive the failure as well instead of
  // being left without a result.
  try {
    result = co_await route(app, thscode, timeframe, adjust, force, intraday, intraday_note(intraday));
  } catch (const std::bad_alloc&) {
    result = CandlesResult(err(host::kOutOfMemoryText));
  } catch (const std::exception& e) {
    result = CandlesResult(err(fmt::format("get_candles failed: {}", e.what())));
  } catch (...) {
    result = CandlesResult(err("get_candles failed"));
  }
  {
    // The entry goes before the result is sent, so a request arriving from now on starts a fresh
    // fetch rather than joining a finished one.
    auto guard = co_await inflight.mu.lock();
    inflight.map.erase(key);
  }
  // Sending has to precede the move in the next line, which empties the result.
  sender.send(*result);
  co_return owned(std::move(*result));
}

}  // namespace quorvel
