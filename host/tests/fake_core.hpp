#pragma once
// A command core for shell tests: answers what the test tells it and records every call
// with the thread that made it.

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/command_core.hpp"

namespace quorvel::host::testing {

class FakeCore final : public CommandCore {
public:
  struct Call {
    std::string name, args;
    std::thread::id thread;
  };
  using Body = std::function<void(const std::string& args, AnswerFn answer)>;

  // Unknown names answer "Command {} not found" like the dispatcher.
  void on(const std::string& name, Body body) { bodies_[name] = std::move(body); }

  void invoke(std::string name, std::string args_json, AnswerFn answer) override {
    {
      std::lock_guard lock(mu_);
      calls_.push_back({name, args_json, std::this_thread::get_id()});
    }
    auto it = bodies_.find(name);
    if (it == bodies_.end()) return answer({false, "Command " + name + " not found"});
    it->second(args_json, std::move(answer));
  }

  std::vector<Call> calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }

private:
  std::map<std::string, Body> bodies_;
  mutable std::mutex mu_;
  std::vector<Call> calls_;
};

}  // namespace quorvel::host::testing
