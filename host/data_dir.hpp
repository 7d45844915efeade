#pragma once
// The per-user application data directory.

#include <filesystem>
#include <string_view>

#include "host/app_context.hpp"
#include "util/result.hpp"

namespace quorvel::host {

// QUORVEL_DATA_DIR when set (tests), else $XDG_DATA_HOME/<identifier> with
// $XDG_DATA_HOME taken only when absolute, else ~/.local/share/<identifier>. Missing
// folders are created, the last one with mode 0700.
Result<std::filesystem::path> resolve_app_data_dir(std::string_view identifier, const EnvLookup& env = {});

}  // namespace quorvel::host
