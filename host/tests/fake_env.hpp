#pragma once
// An environment for tests: only the given variables exist.

#include <map>
#include <string>

#include "host/app_context.hpp"

namespace quorvel::host::testing {

inline EnvLookup fake_env(std::map<std::string, std::string> vars) {
  auto held = std::make_shared<std::map<std::string, std::string>>(std::move(vars));
  return [held](const char* key) -> const char* {
    auto it = held->find(key);
    return it == held->end() ? nullptr : it->second.c_str();
  };
}

}  // namespace quorvel::host::testing
