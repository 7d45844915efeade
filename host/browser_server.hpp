#pragma once
// Browser mode: the embedded page and its bridge on 127.0.0.1 over HTTP and a WebSocket
// at /bridge, behind BrowserGuard. Its loop runs on the thread that calls run(); that
// thread also makes every CommandCore::invoke, in arrival order. Answers and events may
// come from any thread.

#include <cstdint>
#include <memory>
#include <string>

#include "host/app_context.hpp"
#include "host/command_core.hpp"

namespace quorvel::host {

class BrowserServer {
public:
  // Listens on 127.0.0.1:port (0: any free port); throws std::runtime_error when it
  // cannot.
  BrowserServer(const AppContext& context, CommandCore& core, EventBus& events, std::uint16_t port);
  ~BrowserServer();
  BrowserServer(const BrowserServer&) = delete;
  BrowserServer& operator=(const BrowserServer&) = delete;

  std::uint16_t port() const;
  // http://127.0.0.1:PORT/?ticket=TICKET (the ticket works once).
  std::string url() const;

  void run();   // until stop()
  void stop();  // any thread

  struct Impl;

private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorvel::host
