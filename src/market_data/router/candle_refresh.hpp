#pragma once
// What follows a chart answered from stored candles: the live quote and, for a stale or
// re-adjusted series, daily bars through the provider chain, stored (also into the
// "unified" series the router reads first); the rebuilt series is cached and sent with
// "candles-updated" when it differs from what the chart was given. Demo bars never go out.

#include <cstdint>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "market/candle.hpp"
#include "market/candles_response.hpp"

namespace quorvel {

struct App;

inline constexpr const char* CANDLES_UPDATED_EVENT = "candles-updated";

struct ServedBar {
  std::int64_t date_ms = 0;
  double close = 0, high = 0, low = 0, volume = 0;
};

// What the chart was given.
struct ServedCandlesSummary {
  std::size_t count = 0;
  std::optional<ServedBar> last;
};

ServedCandlesSummary summarize_served(const CandleList& candles);
// Exact comparison: the same count and the same last bar (a NaN always differs).
bool same_as_served(const CandleList& candles, const ServedCandlesSummary& served);

// Sends "candles-updated" with the answer (a failure to send is dropped).
void emit_candles_updated(App& app, const CandlesResponse& answer);

// What follows a stored answer: the live quote, and the chain when the series is `stale`
// or the quote shows an adjustment change. `stored` is the daily series answered.
boost::asio::awaitable<void> refresh_candles_task(App& app, std::string thscode, std::string timeframe,
                                                  std::string adjust, std::optional<std::string> note,
                                                  ServedCandlesSummary served, bool stale, CandleList stored);

}  // namespace quorvel
