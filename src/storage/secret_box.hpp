#pragma once
// Keeps a secret readable only by the current user: authenticated encryption
// (XSalsa20-Poly1305) under a random key held in a file of mode 0600. The key file is
// created on first use; its content never leaves this class. Sealing with a key file
// that cannot be read (wrong size, not a plain file, no access) moves that file aside,
// so that saving a secret again always recovers.

#include <array>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace quorvel {

class SecretBox {
public:
  explicit SecretBox(std::filesystem::path key_file);
  ~SecretBox();
  SecretBox(const SecretBox&) = delete;
  SecretBox& operator=(const SecretBox&) = delete;

  // True when the text has the sealed form (whether or not it would open).
  static bool is_sealed(std::string_view stored);

  // The sealed form of plain; creates the key file when it does not exist yet and
  // replaces one that cannot be read (kept beside it as "<key file>.unreadable-<ms>").
  Result<std::string> seal(std::string_view plain);
  // The plain text of a sealed value; a missing or unreadable key file, a damaged value
  // or another key is an error, whose text says which ("密钥文件无法读取", ...).
  Result<std::string> open(std::string_view sealed);

private:
  using Key = std::array<unsigned char, 32>;
  // MakeIfNeeded creates a missing key file and replaces an unreadable one.
  enum class Load { Existing, MakeIfNeeded };
  Result<void> load_key(Load how);

  std::filesystem::path key_file_;
  std::mutex mu_;
  std::optional<Key> key_;
};

}  // namespace quorvel
