/*
 * Builds the updater's settings from compiled-in values and lets three environment variables
 * replace some of them. from_env applies to whatever settings it is handed, not just the built-in
 * ones.
 */
#include "updater_config.hpp"

#include <cstdlib>

#ifndef QUORVEL_APP_VERSION
#error "QUORVEL_APP_VERSION must be defined by the build"
#endif

namespace quorvel::host::updater {
namespace {

// Placeholder release key (key id AB7FB7EECED923FA); the release signing key's public half
// goes here.
constexpr const char* kDefaultPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQUI3RkI3RUVDRUQ5MjNGQQpSV1Q2STluTzdy"
    "ZC9xNXkvdmFKMmIzYmw2ZW9DVEkyTkEzRHZXVjc4aUI1ZENOM0pzUFk5TWpveAo=";
constexpr const char* kDefaultEndpoint = "https://update.quorvel.cn/latest.json";

void override_from(const char* name, std::string& field) {
  const char* v = std::getenv(name);
  // An empty variable counts as unset, so the environment can replace a value but cannot blank it
  // out.
  if (v != nullptr && *v != '\0') field = v;
}

}  // namespace

UpdaterConfig default_updater_config() {
  UpdaterConfig c;
  c.endpoint = kDefaultEndpoint;
  c.public_key = kDefaultPublicKey;
  c.current_version = QUORVEL_APP_VERSION;
  return c;
}

// Taken by value, so the caller's settings stay as they were.
UpdaterConfig from_env(UpdaterConfig defaults) {
  override_from("QUORVEL_UPDATE_ENDPOINT", defaults.endpoint);
  override_from("QUORVEL_UPDATE_PUBKEY", defaults.public_key);
  override_from("QUORVEL_UPDATE_CAINFO", defaults.ca_file);
  return defaults;
}

}  // namespace quorvel::host::updater
