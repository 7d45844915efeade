#pragma once
// The codes one poll asks quotes for.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quorvel {

struct AppState;

// Appends the trimmed code unless it is empty or already taken (exact, case-sensitive).
void push_unique_symbol(std::unordered_set<std::string>& taken, std::vector<std::string>& codes, std::string_view code);

// The active symbol, the watchlist in stored order, the symbols of enabled alerts
// (newest first), then the extra codes. A store read that fails adds nothing.
std::vector<std::string> collect_monitor_codes(AppState& state, const std::optional<std::vector<std::string>>& extra);

}  // namespace quorvel
