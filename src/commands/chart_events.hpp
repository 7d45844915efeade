#pragma once
// Dividend ("D") and earnings ("E") markers of the chart, built from the Fuyao rows.

#include <cstdint>
#include <string>
#include <vector>

#include "providers/fuyao/fuyao_history.hpp"

namespace quorvel {

struct ChartEvent {
  std::string kind;       // "D" or "E"
  std::string title;      // the badge
  std::string detail;     // the tooltip; may be empty
  std::int64_t time = 0;  // Unix seconds

  bool operator==(const ChartEvent&) const = default;
};

// Dividends first, then earnings, each in the service's order, sorted stably by time. A
// failed request contributes nothing.
std::vector<ChartEvent> build_chart_events(const FuyaoChartEventData& data);

// [{"time","kind","title","detail"}, ...]
std::string serialize_chart_events(const std::vector<ChartEvent>& events);

}  // namespace quorvel
