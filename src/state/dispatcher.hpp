#pragma once
// Name -> command body. Synchronous bodies run in place, in arrival order; asynchronous
// ones run as one task each on the runtime and may answer out of order.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include <boost/asio/awaitable.hpp>

#include "host/command_core.hpp"
#include "state/app_state.hpp"
#include "state/command_args.hpp"

namespace quorvel {

struct Reply {
  bool ok = true;
  std::string text;  // JSON when ok, else the error text
};
inline Reply reply_json(std::string json) { return {true, std::move(json)}; }
inline Reply reply_null() { return {true, "null"}; }
inline Reply reply_error(std::string text) { return {false, std::move(text)}; }

using SyncCommand = std::function<Reply(App&, const CommandArgs&)>;
using AsyncCommand = std::function<boost::asio::awaitable<Reply>(App&, CommandArgs)>;

class Dispatcher final : public host::CommandCore {
public:
  explicit Dispatcher(App& app) : app_(app) {}

  // Only the 48 names of the command set can be registered.
  void add_sync(std::string_view name, SyncCommand body);
  void add_async(std::string_view name, AsyncCommand body);
  bool has(std::string_view name) const;

  void invoke(std::string name, std::string args_json, host::AnswerFn answer) override;
  // The argument object as the shell parsed it: decoded from that parse, not from text.
  void invoke_parsed(std::string name, decode::Json args, host::AnswerFn answer) override;

  static std::span<const std::string_view> command_names();

private:
  struct Entry {
    SyncCommand sync;
    AsyncCommand async;
  };
  void add(std::string_view name, Entry e);
  App& app_;
  std::unordered_map<std::string, Entry> table_;
};

}  // namespace quorvel
