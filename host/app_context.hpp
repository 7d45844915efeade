#pragma once
// The built-in host configuration: identity, the one window, what the page may call,
// the updater's settings and the embedded page. Built once at start-up, then read-only.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/embedded_assets.hpp"

namespace quorvel::host {

struct WindowConfig {
  std::string label = "main";
  std::string page = "index.html";
  std::string title;
  int width = 1440;
  int height = 900;
  int min_width = 1024;
  int min_height = 640;
};

// Host plugin operations the page may call ("plugin:<plugin>|<operation>").
struct PluginGrant {
  std::string plugin;
  std::vector<std::string> operations;
};

struct UpdaterSettings {
  std::string endpoint;    // the update manifest, ".../latest.json"
  std::string public_key;  // minisign public key (base64 of the key file, the file or its key line)
};

struct AppContext {
  std::string identifier;
  std::string product_name;
  std::string version;
  WindowConfig window;
  std::string content_security_policy;
  // Files served under a policy of their own (path -> policy), as the Pine worker is.
  std::vector<std::pair<std::string, std::string>> file_policies;
  std::vector<PluginGrant> grants;
  UpdaterSettings updater;
  bool test_events = false;  // the test-only "plugin:test|emit" and "plugin:test|echo"
  AssetTable assets;

  bool allows(std::string_view plugin, std::string_view operation) const;
  // The content-security policy to send with the embedded file at `asset_path`.
  const std::string& policy_for(std::string_view asset_path) const;
};

// Environment lookup, std::getenv by default; tests pass their own.
using EnvLookup = std::function<const char*(const char*)>;
// The lookup itself, or std::getenv when it is empty.
EnvLookup env_or_process(const EnvLookup& env);

// Updater defaults are the updater's built-in ones. Environment overrides:
// QUORVEL_UPDATE_ENDPOINT, QUORVEL_UPDATE_PUBKEY and, for tests only, QUORVEL_TEST_EVENTS=1. Throws std::runtime_error when a setting is invalid or
// the assets hold no index page.
AppContext build_app_context(std::span<const EmbeddedAsset> assets, const EnvLookup& env = {});

}  // namespace quorvel::host
