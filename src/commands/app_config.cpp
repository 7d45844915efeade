/*
 * Gathers the stored settings into one AppConfig and writes that as a JSON object.
 * build_app_config reads the settings one after another and returns the first storage error it
 * meets; only when every read has succeeded does it fill in the fields, with defaults for absent
 * or unusable values. The stored API key never enters AppConfig: a flag and a masked preview stand
 * for it, while load_api_key hands out the whole key.
 */
#include "commands/app_config.hpp"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "commands/list_caps.hpp"
#include "json/json_writer.hpp"
#include "util/text.hpp"

namespace quorvel {
namespace {

constexpr std::string_view kBullet = "\u2022";

// Counts characters, not bytes: a bullet takes three bytes in UTF-8, so bullets(4) is 12 bytes
// long. That is also why the string is built by appending instead of by the fill constructor,
// which repeats a single char.
std::string bullets(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += kBullet;
  return s;
}

// The fallback replaces an absent key only: an empty stored text comes back empty, and a storage
// error is passed on.
Result<std::string> read_or(AppState& state, std::string_view key, std::string_view fallback) {
  auto v = state.storage->get_app_kv(key);
  if (!v) return err(v.error());
  return v->value_or(std::string(fallback));
}

}  // namespace

// A stored key made of blanks comes back as an empty string, not as none, so a caller has to check
// for both.
Result<std::optional<std::string>> load_api_key(AppState& state) {
  auto v = state.storage->get_app_kv("fuyao_api_key");
  if (!v) return err(v.error());
  if (!*v) return std::optional<std::string>{};
  return std::optional<std::string>{trimmed(**v)};
}

// A preview never shows more than a quarter of the key: short keys are fully hidden.
std::string mask_api_key(std::string_view key) {
  const auto k = trim_ws(key);
  if (k.empty()) return "";
  const std::size_t n = utf8_count(k);
  // Lengths are in characters. At 32 the 4 + 4 shown are exactly a quarter, at 16 the last 4 are;
  // with 15, 4 would already be more. The number of bullets is fixed, so the preview does not tell
  // the key's length.
  if (n >= 32) return std::string(utf8_prefix(k, 4)) + bullets(4) + std::string(utf8_suffix(k, 4));
  if (n >= 16) return bullets(4) + std::string(utf8_suffix(k, 4));
  return bullets(8);
}

std::vector<std::string> default_favorite_tools() {
  return {"rectangle", "text_note", "price_range", "horizontal_line", "fib_retracement", "trend_line"};
}

// The `false` makes the parser return a discarded value for bad JSON instead of throwing. One
// element that is not a string rejects the whole list; `[]` gives an empty list, not none.
std::optional<std::vector<std::string>> parse_string_list(std::string_view text) {
  const auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_array()) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(j.size());
  for (const auto& e : j) {
    if (!e.is_string()) return std::nullopt;
    out.push_back(e.get<std::string>());
  }
  return out;
}

// Blanks around the policy are ignored but case counts: "Fuyao_First" becomes "auto", like any
// other unknown text.
std::string normalize_data_source_policy(std::string_view policy) {
  return trim_ws(policy) == "fuyao_first" ? "fuyao_first" : default_data_source_policy();
}

Result<AppConfig> build_app_config(AppState& state) {
  AppConfig c;
  // A key that can no longer be decrypted (key file lost, damaged or another's) is shown
  // as one to enter again, so the user can recover from the settings dialog.
  auto key = state.storage->read_app_kv("fuyao_api_key");
  if (!key) return err(key.error());
  auto theme = read_or(state, "theme", "light");
  if (!theme) return err(theme.error());
  auto symbol = read_or(state, "default_symbol", kDefaultSymbol);
  if (!symbol) return err(symbol.error());
  auto scheme = read_or(state, "color_scheme", "intl");
  if (!scheme) return err(scheme.error());
  // Read without a fallback text, because the default here is a list and is chosen below, once the
  // stored text has been parsed.
  auto tools = state.storage->get_app_kv("favorite_tools");
  if (!tools) return err(tools.error());
  auto webhook = state.storage->read_app_kv("alert_webhook_url");
  if (!webhook) return err(webhook.error());
  auto policy = read_or(state, "data_source_policy", "auto");
  if (!policy) return err(policy.error());

  // None when there is no readable value, empty when it was only blanks; has_api_key is false for
  // both.
  const std::optional<std::string> api_key =
      key->value ? std::optional<std::string>(trimmed(*key->value)) : std::nullopt;
  c.has_api_key = api_key && !api_key->empty();
  c.api_key_preview = key->unreadable ? kApiKeyToEnterAgain : api_key ? mask_api_key(*api_key) : "";
  c.theme = std::move(*theme);
  c.default_symbol = std::move(*symbol);
  c.color_scheme = *scheme == "cn" ? "cn" : "intl";
  std::optional<std::vector<std::string>> list;
  if (tools->has_value()) list = parse_string_list(**tools);
  // Absent, malformed and empty lists all end in the default tools, so a stored `[]` does not show
  // as an empty list.
  c.favorite_tools = list && !list->empty() ? std::move(*list) : default_favorite_tools();
  // Stored by a version without the cap: the first ones, not an answer of megabytes.
  if (c.favorite_tools.size() > kMaxFavoriteTools) c.favorite_tools.resize(kMaxFavoriteTools);
  // An address that cannot be decrypted reads as none: the user enters it again.
  if (webhook->unreadable) std::fprintf(stderr, "%s\n", webhook->unreadable->c_str());
  c.alert_webhook_url = trimmed(webhook->value.value_or(""));
  c.data_source_policy = normalize_data_source_policy(*policy);
  return c;
}

std::string serialize_app_config(const AppConfig& c) {
  json::JsonWriter w(256);
  w.begin_object()
      .field("has_api_key", c.has_api_key)
      .field("api_key_preview", c.api_key_preview)
      .field("theme", c.theme)
      .field("default_symbol", c.default_symbol)
      .field("color_scheme", c.color_scheme)
      .key("favorite_tools")
      .begin_array();
  for (const auto& t : c.favorite_tools) w.value(t);
  w.end_array()
      .field("alert_webhook_url", c.alert_webhook_url)
      .field("data_source_policy", c.data_source_policy)
      .end_object();
  return std::move(w).str();
}

}  // namespace quorvel
