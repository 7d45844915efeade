#pragma once
// The "updater" host plugin: checks the update manifest, downloads and verifies the signed
// package (progress as "updater-download" events) and replaces the installed program.
// Operations: "check" -> null | {version, currentVersion, date, body};
// "download", "install", "download_and_install" -> null. Each answers from a worker thread.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "host/host_plugin.hpp"
#include "host/updater/update_manifest.hpp"
#include "host/updater/updater_config.hpp"

namespace quorvel::host::updater {

inline constexpr const char* kDownloadEvent = "updater-download";

class UpdaterPlugin final : public HostPlugin {
public:
  // An empty `config.install_path` means the running executable, resolved here.
  UpdaterPlugin(UpdaterConfig config, EventBus& events);
  // Stops a running transfer, waits for the worker and removes downloaded files.
  ~UpdaterPlugin() override;
  UpdaterPlugin(const UpdaterPlugin&) = delete;
  UpdaterPlugin& operator=(const UpdaterPlugin&) = delete;

  std::string_view name() const override { return "updater"; }
  void invoke(std::string_view operation, std::string args_json, AnswerFn answer) override;

  const std::string& install_path() const { return config_.install_path; }

private:
  struct Downloaded {
    std::string dir;  // private directory holding `file`
    std::string file;
    std::string signature;
  };
  using Job = std::function<Answer()>;

  void worker_loop();
  Answer check();
  Answer download();
  Answer install();
  Answer download_and_install();
  Result<void> fetch_package();
  Result<void> install_package();
  void discard_download();
  void emit(const std::string& payload) const;

  UpdaterConfig config_;
  EventBus& events_;
  std::atomic<bool> cancel_{false};

  std::mutex mu_;
  std::condition_variable wake_;
  std::optional<std::pair<Job, AnswerFn>> job_;  // at most one operation at a time
  bool busy_ = false;
  bool stopping_ = false;
  std::thread worker_;

  // Used by the worker thread only.
  std::optional<AvailableUpdate> pending_;
  std::optional<Downloaded> downloaded_;
};

}  // namespace quorvel::host::updater
