/*
 * Builds the configuration object the host runs on and answers two questions from it: which
 * content-security policy goes with a file, and whether a plugin operation is granted.
 * build_app_context fills in the fixed identity, policies and grants first, then the updater
 * settings from the environment or the built-in defaults, then the asset table. The endpoint, the
 * key and the index page are checked on the way and the first failure throws, so no half-filled
 * context is returned.
 */
#include "host/app_context.hpp"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include <sodium.h>

#include "host/updater/minisign.hpp"
#include "host/updater/updater_config.hpp"

namespace quorvel::host {
namespace {

// Scripts only from the app itself; styles also inline (the chart library and React
// set them); images may come from outside (the community QR code).
constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob: https:; font-src 'self' data:; connect-src 'self'; "
    "worker-src 'self' blob:; object-src 'none'; base-uri 'self'; form-action 'none'; "
    "frame-ancestors 'none'";

// The Pine worker runs untrusted scripts: its engine needs eval, and it may reach nothing.
constexpr const char* kPineWorkerPath = "/assets/pine.worker.js";
constexpr const char* kPineWorkerPolicy =
    "default-src 'none'; script-src 'self' 'unsafe-eval'; connect-src 'none'; worker-src 'none'; "
    "base-uri 'none'; form-action 'none'";

std::string endpoint_problem(std::string_view url) {
  std::string_view rest;
  if (url.starts_with("https://")) rest = url.substr(8);
  else if (url.starts_with("http://")) rest = url.substr(7);
  else return "not an http(s) address";
  const auto host = rest.substr(0, rest.find_first_of("/?#"));
  if (host.empty()) return "no host";
  // Without the cast, bytes above 0x7f would be negative where char is signed and would count as
  // control characters.
  if (std::any_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7f; }))
    return "contains blanks or control characters";
  return {};
}

}  // namespace

EnvLookup env_or_process(const EnvLookup& env) {
  if (env) return env;
  return [](const char* k) { return static_cast<const char*>(std::getenv(k)); };
}

const std::string& AppContext::policy_for(std::string_view asset_path) const {
  // Paths must match exactly, leading slash included. The returned reference points into this
  // context and must not outlive it.
  for (const auto& [path, policy] : file_policies)
    if (path == asset_path) return policy;
  return content_security_policy;
}

bool AppContext::allows(std::string_view plugin, std::string_view operation) const {
  return std::any_of(grants.begin(), grants.end(), [&](const PluginGrant& g) {
    return g.plugin == plugin && std::find(g.operations.begin(), g.operations.end(), operation) != g.operations.end();
  });
}

AppContext build_app_context(std::span<const EmbeddedAsset> assets, const EnvLookup& env_in) {
  const auto env = env_or_process(env_in);
  auto setting = [&](const char* key, const char* fallback) {
    const char* v = env(key);
    // A variable set to an empty string counts as unset.
    return std::string(v && *v ? v : fallback);
  };
  // sodium_init returns 1 when the library is already initialised, so only a negative result is a
  // failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");

  AppContext ctx;
  ctx.identifier = "cn.tamsek.desktop";
  ctx.product_name = "Quorvel";
  ctx.version = "0.2.0";
  ctx.window.title = "Quorvel · 行情分析终端";
  ctx.content_security_policy = kContentSecurityPolicy;
  ctx.file_policies = {{kPineWorkerPath, kPineWorkerPolicy}};
  ctx.grants = {{"process", {"exit", "restart"}},
                {"page_settings", {"load", "save"}},
                {"updater", {"check", "download", "install", "download_and_install"}}};

  // Kept in a named value because the c_str() pointers below point into it.
  const auto built_in = updater::default_updater_config();
  ctx.updater.endpoint = setting("QUORVEL_UPDATE_ENDPOINT", built_in.endpoint.c_str());
  if (auto p = endpoint_problem(ctx.updater.endpoint); !p.empty())
    throw std::runtime_error("invalid updater endpoint `" + ctx.updater.endpoint + "`: " + p);
  ctx.updater.public_key = setting("QUORVEL_UPDATE_PUBKEY", built_in.public_key.c_str());
  if (auto key = updater::parse_minisign_public_key(ctx.updater.public_key); !key)
    throw std::runtime_error("invalid updater public key: " + key.error());

  const char* test = env("QUORVEL_TEST_EVENTS");
  ctx.test_events = test && std::string_view(test) == "1";
  if (ctx.test_events) ctx.grants.push_back({"test", {"emit", "echo"}});

  ctx.assets = AssetTable(assets);
  // The page name has no leading slash: `index.html` is looked up as `/index.html`.
  if (!ctx.assets.find("/" + ctx.window.page))
    throw std::runtime_error("the embedded assets hold no /" + ctx.window.page);
  return ctx;
}

}  // namespace quorvel::host
