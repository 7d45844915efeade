#pragma once
// The page's own settings (watchlist groups and flags, panel widths, pinned timeframes,
// favourite indicators), kept in the data folder so that they outlive the page's origin:
// browser mode may get another port, and so another local storage, at each start. The
// page mirrors its local storage here ("plugin:page_settings|save") and fills it back at
// start-up ("plugin:page_settings|load").

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/host_plugin.hpp"

namespace quorvel::host {

class PageSettingsPlugin : public HostPlugin {
public:
  explicit PageSettingsPlugin(std::filesystem::path file);
  // Writes still queued are made first.
  ~PageSettingsPlugin() override;
  std::string_view name() const override { return "page_settings"; }
  // load {} → {key: text}; save {"key": k, "value": text or null} → null, answered once
  // the file is written, from the plugin's own writer thread.
  void invoke(std::string_view operation, std::string args_json, AnswerFn answer) override;

  static constexpr std::size_t kMaxValueBytes = 256u << 10;
  static constexpr std::size_t kMaxKeys = 64;

private:
  // The answer now, or none when a write was queued that will give it.
  std::optional<Answer> save(const std::string& args_json, AnswerFn& answer);
  void run_writer();

  const std::filesystem::path file_;
  std::mutex mu_;  // values_; a save's text is queued under it, so queued texts follow the values
  std::map<std::string, std::string> values_;
  // The file is flushed to disk here, not on the caller's thread (a shell's loop, which
  // would hold up every other call meanwhile). Each text holds the whole state, so only
  // the newest one waiting is written, and it answers every save waiting with it.
  std::mutex write_mu_;
  std::condition_variable write_wake_;
  std::optional<std::string> newest_text_;
  std::vector<AnswerFn> waiting_;
  bool stopping_ = false;
  std::thread writer_;  // last: it starts once the rest exists
};

}  // namespace quorvel::host
