#pragma once
// The quote routings under way, one per list of codes: a request for a list already being
// routed waits on that routing instead of starting another, also when an earlier caller
// stopped waiting for it. An entry goes once its routing has ended.

#include <map>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "async/bounded_wait.hpp"
#include "market/routed_snapshots.hpp"
#include "util/result.hpp"

namespace quorvel {

// What one routing gave, with the end-of-day codes apart.
struct QuoteRouting {
  RoutedSnapshots routed;
  std::unordered_set<std::string> end_of_day_codes;  // answered by TickFlow's daily bars
};

struct InFlightQuoteRoutings {
  using Task = BoundedTask<Result<QuoteRouting>>;
  // Keyed by whether the fallback goes on to end-of-day and demo quotes, then the codes.
  using Key = std::pair<bool, std::vector<std::string>>;
  std::mutex mu;
  std::map<Key, Task> map;
};

}  // namespace quorvel
