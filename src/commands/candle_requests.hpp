#pragma once
// The candle series of one chart context as get_candles answers it: an in-memory series
// at once (with the latest quote folded in), else one shared fetch per series.

#include <functional>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "market/candle.hpp"
#include "market/candles_response.hpp"
#include "util/result.hpp"

namespace quorvel {

struct App;

using CandlesResult = Result<CandlesResponse>;

// An answer of get_candles. An in-memory answer shares the cached list instead of
// copying 8,000 bars: its candles are in `shared`, not in `response.candles`.
struct CandlesAnswer {
  CandlesResponse response;
  SharedCandles shared;
  const CandleList& candles() const { return shared ? *shared : response.candles; }
};

// What runs a fetch: route_candles(state, &app, thscode, timeframe, adjust, force,
// intraday, note) by default; tests put a counting or failing router in its place.
using CandleRouteFn = std::function<boost::asio::awaitable<CandlesResult>(
    App& app, std::string thscode, std::string timeframe, std::string adjust, bool force, bool intraday,
    std::optional<std::string> note)>;

CandleRouteFn default_candle_route();

// The in-memory answer when the series is cached with at least one bar (never for a
// forced request). A cached demo series still says "demo".
std::optional<CandlesAnswer> in_memory_candles(App& app, const std::string& thscode, const std::string& timeframe,
                                               const std::string& adjust);

// In memory, else shared: the first request of a series routes it and identical requests
// arriving meanwhile wait for its result; a forced request always routes on its own. A
// leader that fails answers every follower the same error; one that ends without a
// result (cancelled) lets its followers route alone, and its entry no longer holds back
// the next request.
boost::asio::awaitable<Result<CandlesAnswer>> request_candles(App& app, std::string thscode, std::string timeframe,
                                                              std::string adjust, bool force,
                                                              const CandleRouteFn& route);

}  // namespace quorvel
