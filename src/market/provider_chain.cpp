/*
 * Picks a fixed provider order by market. The views point to string literals, so they stay valid
 * after the call.
 */
#include "market/provider_chain.hpp"

#include "util/text.hpp"

namespace quorvel {

std::vector<std::string_view> provider_chain(Market market, std::string_view policy, bool has_key) {
  switch (market) {
    case Market::Cn:
      // Without a key the policy is not looked at; other markets ignore both.
      if (!has_key) return {"tickflow", "tencent", "yahoo"};
      if (trim_ws(policy) == "fuyao_first") return {"fuyao", "tencent", "tickflow", "yahoo"};
      return {"tickflow", "tencent", "fuyao", "yahoo"};
    case Market::Hk: return {"tencent", "tickflow", "yahoo"};
    case Market::Us: return {"yahoo", "tickflow"};
    default: return {"tickflow", "yahoo"};
  }
}

}  // namespace quorvel
