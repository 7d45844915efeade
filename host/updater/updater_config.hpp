#pragma once
// Settings of the updater plugin. The built-in defaults can be overridden from the
// environment: QUORVEL_UPDATE_ENDPOINT (manifest address), QUORVEL_UPDATE_PUBKEY (minisign
// public key) and QUORVEL_UPDATE_CAINFO (a PEM file of extra trusted roots).

#include <cstdint>
#include <string>

namespace quorvel::host::updater {

struct UpdaterConfig {
  std::string endpoint;         // address of the update manifest ("/latest.json")
  std::string public_key;       // base64 of a minisign public-key file (or the file or its key line)
  std::string current_version;  // the running program's version
  std::string platform = "linux-x86_64";
  std::string install_path;                        // the file replaced on install; empty: the running executable
  std::string download_dir;                        // parent of the private download directory; empty: system temp dir
  std::string ca_file;                             // extra trusted roots for TLS; empty: the system store
  bool allow_loopback_http = false;                // plain http to 127.0.0.1 (tests only)
  std::uint64_t max_package_bytes = 512ull << 20;  // larger packages are refused
};

// The built-in endpoint, public key and this build's version.
UpdaterConfig default_updater_config();

// `defaults` with the environment overrides above applied (unset or empty: no override).
UpdaterConfig from_env(UpdaterConfig defaults);

}  // namespace quorvel::host::updater
