/*
 * Turns a command name and its arguments into one body call and passes the reply to the answer
 * callback. Text arguments are parsed first and then join the already parsed ones in
 * invoke_parsed, which checks the name, then the shape of the arguments, then picks the way to
 * run. A synchronous body is answered before the call returns, while an asynchronous one becomes a
 * task that answers when it finishes. Both ways turn exceptions from the body into error replies.
 * Bodies have to be registered before their names can be invoked.
 */
#include "state/dispatcher.hpp"

#include <algorithm>
#include <cstdio>
#include <new>
#include <stdexcept>

#include <fmt/format.h>

#include "json/json_depth.hpp"

namespace quorvel {
namespace {

constexpr std::string_view kCommandNames[] = {"get_candles",
                                              "load_more_candles",
                                              "compute_indicators",
                                              "compute_drawing_analytics",
                                              "transform_candles",
                                              "get_chart_events",
                                              "get_fundamental_overview",
                                              "search_tickers",
                                              "get_snapshots",
                                              "poll_snapshots_now",
                                              "test_alert_webhook",
                                              "test_fuyao_connection",
                                              "test_tickflow_connection",
                                              "test_tencent_connection",
                                              "test_crypto_connection",
                                              "test_sina_global_connection",
                                              "get_config",
                                              "save_api_key",
                                              "save_data_source_policy",
                                              "save_alert_webhook",
                                              "save_color_scheme",
                                              "save_theme",
                                              "save_favorite_tools",
                                              "set_chart_context",
                                              "set_active_symbol",
                                              "get_provider_health",
                                              "reset_provider_health",
                                              "get_watchlist",
                                              "save_watchlist",
                                              "get_drawings",
                                              "upsert_drawing",
                                              "delete_drawing",
                                              "clear_drawings",
                                              "replace_drawings",
                                              "get_pine_scripts",
                                              "upsert_pine_script",
                                              "delete_pine_script",
                                              "get_alerts",
                                              "upsert_alert",
                                              "delete_alert",
                                              "get_symbol_note",
                                              "save_symbol_note",
                                              "get_layouts",
                                              "upsert_layout",
                                              "delete_layout",
                                              "get_positions",
                                              "upsert_position",
                                              "delete_position"};
// A name added to or removed from the list needs this number changed too. Listing a name registers
// nothing: until a body is added, invoking it answers "not found".
static_assert(std::size(kCommandNames) == 48);

// The argument text parsed; when it is refused, `why` says why in the page's words.
decode::Json parse_args(const std::string& text, std::string& why) {
  // Depth is checked on the raw text, before the parser builds any nested value from it.
  if (json::nesting_deeper_than(text)) {
    why = fmt::format("the argument object nests deeper than {} levels", json::kMaxNesting);
    return {};
  }
  try {
    return decode::Json::parse(text);
  } catch (const decode::Json::out_of_range&) {
    // This handler must stay above the next one, because out_of_range derives from the library's
    // exception class and would be swallowed there.
    why = "a number in the argument object is out of range";  // 1e400 and the like
  } catch (const decode::Json::exception&) {
    why = "the argument object is not valid JSON";
  }
  // A refused text gives a null value, just as the valid text `null` does, so callers must tell
  // them apart by whether `why` is empty.
  return {};
}

host::Answer to_answer(Reply r) { return host::Answer{r.ok, std::move(r.text)}; }

// Runs one body, turning argument errors and escaped exceptions into error answers.
template <class F>
Reply guarded_call(const std::string& name, F&& f) {
  try {
    return f();
  } catch (const ArgError& e) {
    // ArgError is a runtime_error, so it has to be caught ahead of std::exception. Its text
    // already names the command and key, and it goes back without a line on stderr.
    return reply_error(e.what());
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "command %s failed: out of memory\n", name.c_str());
    return reply_error(host::kOutOfMemoryText);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "command %s failed: %s\n", name.c_str(), e.what());
    return reply_error(e.what());
  } catch (...) {
    std::fprintf(stderr, "command %s failed\n", name.c_str());
    return reply_error("command failed");
  }
}

// The body, arguments and callback are taken by value so that they live in the coroutine frame
// across suspensions, even if the table entry is replaced meanwhile. The App is a reference and
// must outlive the task.
boost::asio::awaitable<void> run_async(AsyncCommand body, App& app, CommandArgs args, host::AnswerFn answer) {
  Reply r;
  try {
    r = co_await body(app, std::move(args));
  } catch (const ArgError& e) {
    r = reply_error(e.what());
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "command failed: out of memory\n");
    r = reply_error(host::kOutOfMemoryText);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "command failed: %s\n", e.what());
    r = reply_error(e.what());
  } catch (...) {
    std::fprintf(stderr, "command failed\n");
    r = reply_error("command failed");
  }
  // Called outside the try block, so an exception thrown by the callback itself cannot lead to a
  // second answer.
  answer(to_answer(std::move(r)));
}

}  // namespace

std::span<const std::string_view> Dispatcher::command_names() { return kCommandNames; }

void Dispatcher::add(std::string_view name, Entry e) {
  // A misspelt name fails at registration with logic_error instead of turning up later as a
  // command that is not found. The table has no lock, so adding must not overlap an invoke on
  // another thread.
  if (std::find(std::begin(kCommandNames), std::end(kCommandNames), name) == std::end(kCommandNames))
    throw std::logic_error(fmt::format("{} is not a command of the command set", name));
  // Registering a name again replaces the whole entry. An asynchronous body added over a
  // synchronous one therefore leaves no old body behind that invoke_parsed would prefer.
  table_.insert_or_assign(std::string(name), std::move(e));
}

void Dispatcher::add_sync(std::string_view name, SyncCommand body) { add(name, Entry{std::move(body), {}}); }

void Dispatcher::add_async(std::string_view name, AsyncCommand body) { add(name, Entry{{}, std::move(body)}); }

bool Dispatcher::has(std::string_view name) const { return table_.count(std::string(name)) != 0; }

void Dispatcher::invoke(std::string name, std::string args_json, host::AnswerFn answer) {
  std::string refused;
  decode::Json args = parse_args(args_json, refused);
  // The parse failure is reported just for registered names. For `{"a":1e400}` sent to one, the
  // answer ends in "a number in the argument object is out of range".
  if (!refused.empty() && table_.count(name) != 0) {
    answer(host::Answer{false, fmt::format("invalid args for command `{}`: {}", name, refused)});
    return;
  }
  // Here the name is unknown, and invoke_parsed answers that before it looks at the arguments. The
  // discarded mark keeps the refused text from passing as null, which counts as an empty object.
  if (!refused.empty()) args = decode::Json(decode::Json::value_t::discarded);
  invoke_parsed(std::move(name), std::move(args), std::move(answer));
}

void Dispatcher::invoke_parsed(std::string name, decode::Json args, host::AnswerFn answer) {
  auto it = table_.find(name);
  if (it == table_.end()) {
    answer(host::Answer{false, fmt::format("Command {} not found", name)});
    return;
  }
  // Arrays, strings and numbers such as `[]` or `5` are refused here; null passes and becomes `{}`
  // below, so a command without arguments may send either.
  if (args.is_discarded() || !(args.is_object() || args.is_null())) {
    answer(host::Answer{false, fmt::format("invalid args for command `{}`: the argument "
                                           "object is not a JSON object",
                                           name)});
    return;
  }
  if (args.is_null()) args = decode::Json::object();
  // An entry holds one body, as add_sync and add_async each leave the other empty, so an empty
  // sync means the command is asynchronous.
  if (it->second.sync) {
    const CommandArgs a(name, std::move(args));
    // The body runs on the calling thread, so a slow one delays whatever that thread would do
    // next.
    answer(to_answer(guarded_call(name, [&] { return it->second.sync(app_, a); })));
    return;
  }
  // The name is copied into the arguments, and the body into the coroutine, so the task needs
  // nothing from this call's locals once it returns.
  app_.runtime.spawn(run_async(it->second.async, app_, CommandArgs(name, std::move(args)), std::move(answer)),
                     "command");
}

}  // namespace quorvel
