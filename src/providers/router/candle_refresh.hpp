#pragma once
// The background refresh of a chart answered from stale stored candles: fetches daily
// bars through the provider chain, stores them (also into the "unified" series the router
// reads first), rebuilds and caches the chart's series and sends "candles-updated" when it
// differs from what the chart was given.

#include <cstdint>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "providers/candle.hpp"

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

boost::asio::awaitable<void> refresh_candles_task(App& app, std::string thscode, std::string timeframe,
                                                  std::string adjust, std::optional<std::string> note,
                                                  ServedCandlesSummary served);

}  // namespace quorvel
