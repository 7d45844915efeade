#pragma once
// Keeps a secret readable only by the current user: authenticated encryption
// (XSalsa20-Poly1305) under a random key held in a file of mode 0600. The key file is
// created on first use; its content never leaves this class.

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

  // The sealed form of plain; creates the key file when it does not exist yet.
  Result<std::string> seal(std::string_view plain);
  // The plain text of a sealed value; a missing key file, a damaged value or another
  // key is an error.
  Result<std::string> open(std::string_view sealed);

private:
  using Key = std::array<unsigned char, 32>;
  Result<void> load_key(bool create);

  std::filesystem::path key_file_;
  std::mutex mu_;
  std::optional<Key> key_;
};

}  // namespace quorvel
