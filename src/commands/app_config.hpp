#pragma once
// The settings view the page reads and edits, and the reading rules of each setting.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/app_state.hpp"
#include "util/result.hpp"

namespace quorvel {

struct AppConfig {
  bool has_api_key = false;
  std::string api_key_preview;
  std::string theme;
  std::string default_symbol;
  std::string color_scheme;
  std::vector<std::string> favorite_tools;
  std::string alert_webhook_url;
  std::string data_source_policy;
};

// The preview of a stored key that cannot be decrypted any more; has_api_key is then
// false. Saving a key again recovers.
inline constexpr const char* kApiKeyToEnterAgain = "已保存的 API Key 无法读取，请重新输入";

Result<AppConfig> build_app_config(AppState& state);
std::string serialize_app_config(const AppConfig& c);

// The stored Fuyao key, trimmed; none when the setting is absent.
Result<std::optional<std::string>> load_api_key(AppState& state);
std::string mask_api_key(std::string_view key);
std::vector<std::string> default_favorite_tools();
// None unless the text is one JSON array of strings.
std::optional<std::vector<std::string>> parse_string_list(std::string_view text);
std::string normalize_data_source_policy(std::string_view policy);
inline std::string default_data_source_policy() { return "auto"; }

}  // namespace quorvel
