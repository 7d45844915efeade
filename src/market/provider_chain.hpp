#pragma once

#include <string_view>
#include <vector>

#include "market/market.hpp"

namespace quorvel {

// The daily providers of a market, in the order they are asked. The policy counts as
// "fuyao_first" only when it is that text after trimming; "fuyao" is listed only with
// a key.
std::vector<std::string_view> provider_chain(Market market, std::string_view policy, bool has_key);

}  // namespace quorvel
