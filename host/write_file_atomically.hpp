#pragma once
// A file replaced whole or not at all: the new text goes to a file of its own beside the
// old one (created afresh, 0600, never through a link planted at its name), is flushed,
// renamed over the old one, and the folder is flushed so that the rename lasts. On any
// failure the old file stays as it was and the new one is removed.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string_view>

#include "util/result.hpp"

namespace quorvel::host {

// One writer at a time per path (its temporary name is fixed: `<path>.tmp`).
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view text);

// Replacements of one file from several threads, where each text holds the whole state:
// they land in the order their turns were taken, so the file always ends with the latest
// text, and no writer waits for another's flush. A text whose turn comes too late (a later
// one is in place already) is dropped, and that counts as success.
class FileWriteOrder {
public:
  explicit FileWriteOrder(std::filesystem::path path) : path_(std::move(path)) {}
  // Taken under the lock that decided the text, so turns follow the texts' order.
  std::uint64_t take_turn();
  Result<void> write(std::uint64_t turn, std::string_view text);

private:
  const std::filesystem::path path_;
  std::mutex mu_;
  std::uint64_t issued_ = 0;
  std::uint64_t landed_ = 0;
};

}  // namespace quorvel::host
