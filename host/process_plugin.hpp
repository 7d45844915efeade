#pragma once
// "plugin:process|exit" and "plugin:process|restart": the page ends or restarts the
// program. The shell's loop ends; the outcome says what happens after it.

#include <atomic>
#include <functional>
#include <mutex>

#include "host/host_plugin.hpp"

namespace quorvel::host {

class ProcessControl {
public:
  enum class Outcome { Run, Exit, Restart };

  // Ends the running loop; callable from any thread. Set by the shell before it runs.
  void set_quit(std::function<void()> quit);
  void request_exit(int code);
  void request_restart();

  Outcome outcome() const { return outcome_.load(); }
  int exit_code() const { return exit_code_.load(); }

private:
  void quit();
  std::mutex mu_;
  std::function<void()> quit_;
  std::atomic<Outcome> outcome_{Outcome::Run};
  std::atomic<int> exit_code_{0};
};

class ProcessPlugin final : public HostPlugin {
public:
  explicit ProcessPlugin(ProcessControl& control) : control_(control) {}
  std::string_view name() const override { return "process"; }
  // exit takes {"code": integer} (absent or null: 0); restart takes nothing.
  void invoke(std::string_view operation, std::string args_json, AnswerFn answer) override;

private:
  ProcessControl& control_;
};

}  // namespace quorvel::host
