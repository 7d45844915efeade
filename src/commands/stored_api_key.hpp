#pragma once
// The stored Fuyao key as the commands use it.

#include <optional>
#include <string>

#include "storage/storage.hpp"
#include "util/result.hpp"

namespace quorvel {

// The key trimmed; none when no key is stored or it is blank. A store error (a key that
// can no longer be decrypted included) is answered as that error, never as "no key".
Result<std::optional<std::string>> read_fuyao_api_key(Storage& storage);

}  // namespace quorvel
