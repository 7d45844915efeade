/*
 * Ends the process when a provider client cannot be built, and picks the symbol a run starts with.
 */
#include "state/app_state.hpp"

#include <cstdio>
#include <cstdlib>

#include "util/text.hpp"

namespace quorvel {

void exit_on_client_failure(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(1);
}

std::string initial_active_symbol(Storage& storage) {
  auto stored = storage.get_app_kv("default_symbol");
  // The first test covers a failed read, the second an absent key.
  if (stored && stored->has_value() && !is_blank(**stored)) return **stored;
  return kDefaultSymbol;
}

}  // namespace quorvel
