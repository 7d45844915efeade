#pragma once
// The 54 built-in kinds by exact, case-sensitive name.

#include <span>
#include <string_view>

#include "indicators/kind_input.hpp"

namespace quorvel::indicators {

struct KindEntry {
  std::string_view name;
  KindBranch branch;
};

std::span<const KindEntry> indicator_kinds();
// nullptr for a name that is not one of the kinds.
KindBranch find_kind(std::string_view name);

}  // namespace quorvel::indicators
