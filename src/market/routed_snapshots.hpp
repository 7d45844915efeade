#pragma once
// What the quote router answers for a list of codes.

#include <string>
#include <unordered_set>
#include <vector>

#include "market/quote_snapshot.hpp"

namespace quorvel {

struct RoutedSnapshots {
  // Every quote of the call, live and demo, in the order the sources produced them.
  std::vector<QuoteSnapshot> quotes;
  // The thscode of every quote a real-time source returned; demo quotes and quotes
  // derived from end-of-day bars are never in it.
  std::unordered_set<std::string> live_codes;
};

}  // namespace quorvel
