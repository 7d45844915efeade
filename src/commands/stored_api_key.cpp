/*
 * Looks up the stored key and sorts the result into a store error, no key, or the trimmed key.
 */
#include "commands/stored_api_key.hpp"

#include "util/text.hpp"

namespace quorvel {

Result<std::optional<std::string>> read_fuyao_api_key(Storage& storage) {
  auto stored = storage.get_app_kv("fuyao_api_key");
  if (!stored) return Error{stored.error()};
  if (!stored->has_value()) return std::optional<std::string>();
  const auto key = trim_ws(**stored);
  if (key.empty()) return std::optional<std::string>();
  // Copied, because the trimmed view points into stored, which ends with this function.
  return std::optional<std::string>(std::string(key));
}

}  // namespace quorvel
