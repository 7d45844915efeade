#pragma once
// The latest quote of each code with the instant it was stored.

#include <chrono>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "market/quote_snapshot.hpp"

namespace quorvel {

inline constexpr std::chrono::seconds ROUTER_SNAPSHOT_MAX_AGE{30};
inline constexpr std::chrono::seconds LIVE_MERGE_SNAPSHOT_MAX_AGE{300};
// A quote routing that is not back in time answers cached quotes up to this age.
inline constexpr std::chrono::hours STALE_QUOTE_MAX_AGE{24};

class SnapshotCache {
public:
  using Clock = std::chrono::steady_clock;
  using ClockFn = Clock::time_point (*)();

  explicit SnapshotCache(ClockFn now = &Clock::now) : now_(now) {}

  // Stores the quotes whose code is in `wanted`, all with one store instant.
  void insert(const std::vector<QuoteSnapshot>& quotes, const std::unordered_set<std::string>& wanted);
  // A copy when stored no longer ago than max_age (exactly max_age is still fresh).
  std::optional<QuoteSnapshot> get(const std::string& thscode, Clock::duration max_age) const;

private:
  ClockFn now_;
  mutable std::shared_mutex mu_;
  std::unordered_map<std::string, std::pair<QuoteSnapshot, Clock::time_point>> map_;
};

}  // namespace quorvel
