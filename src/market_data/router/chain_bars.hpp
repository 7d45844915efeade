#pragma once
// The daily provider chain of one series, walked under one deadline for the whole chain:
// the first provider that answers bars wins; its bars are stored into the "unified"
// series (and, when asked, under the provider's own tag) and the stored series comes back.

#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "market/candle.hpp"

namespace quorvel {

struct AppState;

struct ChainRequest {
  std::string thscode;
  std::string adjust;
  std::string key;    // the Fuyao key, trimmed
  std::string scope;  // the market's health scope
  std::vector<std::string_view> chain;
  bool force = false;  // ask cooling providers too
  bool keep_provider_copy = false;
  bool log_failover = true;
};

struct ChainBars {
  std::string provider;
  CandleList daily;  // the stored series after the merge, else the fetched bars
};

// None when no provider answered bars before the chain's deadline (the walk then goes on
// in the background and still stores what it gets). Failures feed provider health and
// write one "{} get_candles failover ({}): {}" line each when `log_failover` is set.
boost::asio::awaitable<std::optional<ChainBars>> fetch_chain_bars(AppState& state, ChainRequest request);

}  // namespace quorvel
