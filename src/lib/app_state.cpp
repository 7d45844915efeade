#include "lib/app_state.hpp"

#include "util/text.hpp"

namespace quorvel {

std::string initial_active_symbol(Storage& storage) {
  auto stored = storage.get_app_kv("default_symbol");
  if (stored && stored->has_value() && !is_blank(**stored)) return **stored;
  return kDefaultSymbol;
}

}  // namespace quorvel
