#pragma once
// What the market monitor shares with the commands through the application state: the
// quote router it asks (a seam: the router is plugged in at start-up, tests plug in
// fakes) and the gate that keeps its poll rounds from overlapping.

#include <functional>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "market/routed_snapshots.hpp"
#include "state/poll_gate.hpp"
#include "util/result.hpp"

namespace quorvel {

struct AppState;

// The quotes of `codes` (as given: trimmed, distinct) and the codes a real-time source
// answered. `full_fallback` is set for on-demand polls. An error text ends the poll.
using QuoteRouter = std::function<boost::asio::awaitable<Result<RoutedSnapshots>>(
    AppState& state, std::vector<std::string> codes, bool full_fallback)>;

struct MarketMonitorState {
  explicit MarketMonitorState(boost::asio::any_io_executor ex) : poll_gate(std::move(ex)) {}

  QuoteRouter route_snapshots;
  PollGate poll_gate;
};

}  // namespace quorvel
