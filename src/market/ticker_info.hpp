#pragma once
// One instrument as ticker search and the local instrument catalogue know it.

#include <string>

namespace quorvel {

struct TickerInfo {
  std::string thscode;
  std::string ticker;
  std::string name;
  std::string exchange;
  std::string asset_type;
  std::string currency;

  bool operator==(const TickerInfo&) const = default;
};

}  // namespace quorvel
