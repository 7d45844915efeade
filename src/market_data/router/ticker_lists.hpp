#pragma once
// The built-in instrument lists of ticker search, its ranking of catalogue entries
// against a query and its merging of hit lists.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "market/ticker_info.hpp"

namespace quorvel {

// Appends every incoming entry whose thscode (exact bytes) is not yet in the target.
void merge_search_results(std::vector<TickerInfo>& target, const std::vector<TickerInfo>& incoming);

// Matches one query against entries: rank 0 exact code or ticker, 1 the same digits
// without leading zeros (700 finds 00700), 2 code or ticker prefix, 3 exact name, 4 name
// prefix, 5 code or ticker contains, 6 name contains (names compared lower-cased).
class TickerQuery {
public:
  explicit TickerQuery(std::string_view query);
  std::optional<int> rank(const TickerInfo& t) const;

private:
  std::string upper_;     // trimmed, ASCII upper-cased
  std::string lower_;     // trimmed, lower-cased
  std::string no_zeros_;  // upper_ without leading '0'
  bool digits_ = false;   // digits only, not all zeros
};

// The ranked matches (rank, ticker length in bytes, thscode bytes; stable), at most limit.
std::vector<TickerInfo> filter_tickers_by_query(std::span<const TickerInfo> list, std::string_view query,
                                                std::size_t limit);
// The same over entries held elsewhere (the TickFlow lists, read under their lock).
std::vector<TickerInfo> filter_tickers_by_query(std::span<const TickerInfo* const> list, std::string_view query,
                                                std::size_t limit);

// The built-in A-share entries whose code, ticker or name contains the trimmed query
// (lower-cased; an empty query matches all), in list order.
std::vector<TickerInfo> builtin_cn_tickers(std::string_view query);
// The ten entries answered for an empty query.
const std::vector<TickerInfo>& fallback_ticker_catalogue();

// SSE / SZSE / BSE from an exchange (or, absent, the code's suffix); any other text
// upper-cased.
std::string exchange_for_code(const std::optional<std::string>& exchange, std::string_view code);

// Full Unicode lower case (ASCII and CJK text take a fast path).
std::string unicode_lower(std::string_view s);

}  // namespace quorvel
