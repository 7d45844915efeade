#pragma once
// An App over an in-memory state for command tests (no store unless one is given).

#include <future>
#include <memory>

#include "state/app_state.hpp"
#include "state/dispatcher.hpp"

namespace quorvel::testing {

struct TestApp {
  explicit TestApp(std::shared_ptr<Storage> storage = nullptr)
      : runtime(2, 2), state(std::move(storage), runtime.executor()), app{state, runtime, events}, dispatcher(app) {}

  // Invokes and waits for the answer.
  host::Answer call(const std::string& name, const std::string& args = "{}") {
    auto p = std::make_shared<std::promise<host::Answer>>();
    auto f = p->get_future();
    dispatcher.invoke(name, args, [p](host::Answer a) { p->set_value(std::move(a)); });
    return f.get();
  }

  // The same with the argument object already parsed, as the shells hand it on.
  host::Answer call_parsed(const std::string& name, decode::Json args) {
    auto p = std::make_shared<std::promise<host::Answer>>();
    auto f = p->get_future();
    dispatcher.invoke_parsed(name, std::move(args), [p](host::Answer a) { p->set_value(std::move(a)); });
    return f.get();
  }

  Runtime runtime;
  host::EventBus events;
  AppState state;
  App app;
  Dispatcher dispatcher;
};

}  // namespace quorvel::testing
