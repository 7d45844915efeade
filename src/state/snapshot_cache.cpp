/*
 * Keeps one stamped quote per code behind a read-write lock, reading the clock before taking the
 * lock.
 */
#include "state/snapshot_cache.hpp"

#include <mutex>

namespace quorvel {

void SnapshotCache::insert(const std::vector<QuoteSnapshot>& quotes, const std::unordered_set<std::string>& wanted) {
  if (wanted.empty()) return;
  const auto now = now_();
  std::unique_lock lock(mu_);
  for (const auto& q : quotes)
    if (wanted.count(q.thscode)) map_.insert_or_assign(q.thscode, std::make_pair(q, now));
}

std::optional<QuoteSnapshot> SnapshotCache::get(const std::string& thscode, Clock::duration max_age) const {
  const auto now = now_();
  std::shared_lock lock(mu_);
  auto it = map_.find(thscode);
  if (it == map_.end()) return std::nullopt;
  const auto stored = it->second.second;
  // A stamp later than now counts as age 0, as when a writer stored the quote while this reader
  // waited for the lock.
  const auto age = stored < now ? now - stored : Clock::duration::zero();
  if (age > max_age) return std::nullopt;
  return it->second.first;
}

}  // namespace quorvel
