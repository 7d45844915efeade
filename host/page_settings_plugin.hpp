#pragma once
// The page's own settings (watchlist groups and flags, panel widths, pinned timeframes,
// favourite indicators), kept in the data folder so that they outlive the page's origin:
// browser mode may get another port, and so another local storage, at each start. The
// page mirrors its local storage here ("plugin:page_settings|save") and fills it back at
// start-up ("plugin:page_settings|load").

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "host/host_plugin.hpp"
#include "host/write_file_atomically.hpp"

namespace quorvel::host {

class PageSettingsPlugin : public HostPlugin {
public:
  explicit PageSettingsPlugin(std::filesystem::path file);
  std::string_view name() const override { return "page_settings"; }
  // load {} → {key: text}; save {"key": k, "value": text or null} → null.
  void invoke(std::string_view operation, std::string args_json, AnswerFn answer) override;

  static constexpr std::size_t kMaxValueBytes = 256u << 10;
  static constexpr std::size_t kMaxKeys = 64;

private:
  Answer save(const std::string& args_json);

  const std::filesystem::path file_;
  FileWriteOrder writes_;
  std::mutex mu_;  // values_, and the order of turns taken for them
  std::map<std::string, std::string> values_;
};

}  // namespace quorvel::host
