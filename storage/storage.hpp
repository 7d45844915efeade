#pragma once
// The local store: one SQLite connection behind one lock. Every operation is a plain
// blocking call that answers its result or an error text.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace quorvel {

class Storage {
public:
  // Creates the directory if needed, opens or creates the database file, applies the
  // schema and the seed. Errors carry the opening prefixes.
  static Result<std::unique_ptr<Storage>> open(const std::filesystem::path& db_file);

  ~Storage();
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  Result<std::optional<std::string>> get_app_kv(std::string_view key);
  Result<void> set_app_kv(std::string_view key, std::string_view value);

private:
  Storage();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorvel
