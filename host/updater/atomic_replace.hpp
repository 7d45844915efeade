#pragma once
// Replacing a file (the installed program) in one step: the new content is written beside
// it, flushed to disk, checked, given the old file's mode and renamed over the old path.
// On any failure the old file is untouched and the staged copy is removed.

#include <functional>
#include <string>

#include "util/result.hpp"

namespace quorvel::host::updater {

// `check` sees the staged copy before it is moved in place.
Result<void> replace_file_atomically(const std::string& source, const std::string& target,
                                     const std::function<Result<void>(const std::string&)>& check);

// A new private directory (mode 0700) below `parent` (the system temp dir when empty).
Result<std::string> make_private_dir(const std::string& parent);

}  // namespace quorvel::host::updater
