#pragma once
// Prepared candle series per chart context, shared immutably with every reader.

#include <functional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "market/candle.hpp"

namespace quorvel {

inline constexpr std::size_t CANDLE_SERIES_CACHE_CAPACITY = 64;

// (thscode, timeframe, adjust) exactly as the page sent them.
struct SeriesKey {
  std::string thscode;
  std::string timeframe;
  std::string adjust;
  bool operator==(const SeriesKey&) const = default;
};

struct SeriesKeyHash {
  std::size_t operator()(const SeriesKey& k) const noexcept;
};

class CandleSeriesCache {
public:
  SharedCandles get(const SeriesKey& key) const;
  // Empties the whole map first when it already holds the capacity.
  SharedCandles insert(SeriesKey key, CandleList candles);
  SharedCandles insert_shared(SeriesKey key, SharedCandles candles);
  // Replaces the entry only while it still holds `expected` (the list the caller read);
  // false when it was replaced or removed meanwhile. The map does not grow, so nothing
  // else is evicted.
  bool replace_if_unchanged(const SeriesKey& key, const SharedCandles& expected, SharedCandles replacement);
  void clear();
  std::size_t size() const;
  // Visits every entry under the read lock (keep the visitor short).
  void for_each(const std::function<void(const SeriesKey&, const SharedCandles&)>& f) const;

private:
  mutable std::shared_mutex mu_;
  std::unordered_map<SeriesKey, SharedCandles, SeriesKeyHash> map_;
};

}  // namespace quorvel
