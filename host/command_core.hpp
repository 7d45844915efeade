#pragma once
// What a shell (the window or the loopback browser mode) needs from the back end:
// a way to invoke a named command and a stream of named events. Knows nothing of markets.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace quorvel::host {

struct Answer {
  bool ok = false;
  std::string body;  // a JSON value when ok, else the error text
};

// The answer of a call that ran out of memory.
inline constexpr const char* kOutOfMemoryText = "内存不足，操作未能完成：请关闭其他程序或减少数据量后重试";

// Called exactly once per invocation, from any thread.
using AnswerFn = std::function<void(Answer)>;

class CommandCore {
public:
  virtual ~CommandCore() = default;
  // Called on the shell's main thread, in arrival order. `args_json` is the argument
  // object as the page sent it.
  virtual void invoke(std::string name, std::string args_json, AnswerFn answer) = 0;
  // The same with the argument object already parsed (the shells parse each call once).
  // Same thread and order rules as invoke; by default it is written back to text for it.
  virtual void invoke_parsed(std::string name, nlohmann::json args, AnswerFn answer);
};

// Named events pushed to the page, with a JSON payload. Thread-safe.
class EventBus {
public:
  using Listener = std::function<void(const std::string& name, const std::string& payload)>;

  // Returns an id for unsubscribe.
  int subscribe(Listener l);
  void unsubscribe(int id);
  void emit(const std::string& name, const std::string& payload) const;

private:
  mutable std::mutex mu_;
  int next_id_ = 1;
  std::vector<std::pair<int, std::shared_ptr<Listener>>> listeners_;
};

}  // namespace quorvel::host
