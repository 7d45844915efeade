#pragma once
// Semantic versions ("1.4.0", "v2.0.0-rc.1+build.5") and their precedence.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::host::updater {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> prerelease;  // empty for a release
};

// A leading "v" is allowed; build metadata after "+" is ignored. Nullopt when malformed.
std::optional<SemVer> parse_semver(std::string_view text);

// Negative, zero or positive as a sorts before, with or after b.
int compare_semver(const SemVer& a, const SemVer& b);

// The text without a leading "v".
std::string_view strip_v(std::string_view text);

}  // namespace quorvel::host::updater
