#pragma once
// A file replaced whole or not at all: the new text goes to a file of its own beside the
// old one (created afresh, 0600, never through a link planted at its name), is flushed,
// renamed over the old one, and the folder is flushed so that the rename lasts. On any
// failure the old file stays as it was and the new one is removed.

#include <filesystem>
#include <string_view>

#include "util/result.hpp"

namespace quorvel::host {

// One writer at a time per path (its temporary name is fixed: `<path>.tmp`).
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view text);

}  // namespace quorvel::host
