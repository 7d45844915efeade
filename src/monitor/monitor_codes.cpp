#include "monitor/monitor_codes.hpp"

#include "state/app_state.hpp"
#include "util/text.hpp"

namespace quorvel {

void push_unique_symbol(std::unordered_set<std::string>& taken, std::vector<std::string>& codes,
                        std::string_view code) {
  const auto t = trim_ws(code);
  if (t.empty()) return;
  auto [it, fresh] = taken.emplace(t);
  if (fresh) codes.push_back(*it);
}

std::vector<std::string> collect_monitor_codes(AppState& state, const std::optional<std::vector<std::string>>& extra) {
  std::unordered_set<std::string> taken;
  std::vector<std::string> codes;
  push_unique_symbol(taken, codes, state.active_symbol.get());
  if (auto items = state.storage->list_watchlist())
    for (const auto& item : *items) push_unique_symbol(taken, codes, item.thscode);
  if (auto alerts = state.storage->list_alerts())
    for (const auto& alert : *alerts)
      if (alert.enabled) push_unique_symbol(taken, codes, alert.symbol);
  if (extra)
    for (const auto& code : *extra) push_unique_symbol(taken, codes, code);
  return codes;
}

}  // namespace quorvel
