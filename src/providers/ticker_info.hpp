#pragma once

#include <string>

namespace quorvel {

// One instrument as search and the instrument catalogue know it.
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
