/*
 * Keeps a bounded map from series key to a shared candle list; readers share the lock and writers
 * hold it alone. A list already handed out outlives its entry, since the caller holds a reference
 * of its own.
 */
#include "state/candle_series_cache.hpp"

#include <mutex>

namespace quorvel {

std::size_t SeriesKeyHash::operator()(const SeriesKey& k) const noexcept {
  std::hash<std::string> h;
  std::size_t v = h(k.thscode);
  // Mixing in the shifted running value makes field order count, so swapping timeframe and adjust
  // normally changes the hash.
  v ^= h(k.timeframe) + 0x9e3779b97f4a7c15ULL + (v << 6) + (v >> 2);
  v ^= h(k.adjust) + 0x9e3779b97f4a7c15ULL + (v << 6) + (v >> 2);
  return v;
}

SharedCandles CandleSeriesCache::get(const SeriesKey& key) const {
  std::shared_lock lock(mu_);
  auto it = map_.find(key);
  return it == map_.end() ? nullptr : it->second;
}

SharedCandles CandleSeriesCache::insert(SeriesKey key, CandleList candles) {
  return insert_shared(std::move(key), std::make_shared<const CandleList>(std::move(candles)));
}

SharedCandles CandleSeriesCache::insert_shared(SeriesKey key, SharedCandles candles) {
  std::unique_lock lock(mu_);
  // Tested before the key is looked up: with 64 entries, even overwriting a present key drops the
  // other 63.
  if (map_.size() >= CANDLE_SERIES_CACHE_CAPACITY) map_.clear();
  map_.insert_or_assign(std::move(key), candles);
  return candles;
}

bool CandleSeriesCache::replace_if_unchanged(const SeriesKey& key, const SharedCandles& expected,
                                             SharedCandles replacement) {
  std::unique_lock lock(mu_);
  auto it = map_.find(key);
  // Compares pointers, not candles, so an equal list stored meanwhile still counts as a change.
  if (it == map_.end() || it->second != expected) return false;
  it->second = std::move(replacement);
  return true;
}

void CandleSeriesCache::clear() {
  std::unique_lock lock(mu_);
  map_.clear();
}

std::size_t CandleSeriesCache::size() const {
  std::shared_lock lock(mu_);
  return map_.size();
}

// The visitor must not call insert or clear here: they would wait for the lock this thread holds.
void CandleSeriesCache::for_each(const std::function<void(const SeriesKey&, const SharedCandles&)>& f) const {
  std::shared_lock lock(mu_);
  for (const auto& [k, v] : map_) f(k, v);
}

}  // namespace quorvel
