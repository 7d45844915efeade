/*
 * Sends command names with JSON arguments through a dispatcher and checks the answer, an ok flag
 * plus body text, that comes back. Small probe handlers registered under real command names decode
 * their arguments, so a table can pin the exact error texts, both for arguments given as text and
 * for arguments already parsed. Further tests cover which names may register, answers that finish
 * in a different order than they were asked for, and the health commands working on the health
 * records in the shared state. Handlers have to be registered before a call can reach them.
 */
#include "state/dispatcher.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include "commands/health_commands.hpp"
#include "json/json_depth.hpp"
#include "state/tests/test_app.hpp"

using namespace quorvel;
using quorvel::testing::TestApp;

namespace {

// A sync body shaped like the real ones, on a real command name.
void add_probe_commands(Dispatcher& d) {
  // Echoes the decoded key between quotes without escaping it, so a test value must hold no quote
  // or backslash: k comes back as "k".
  d.add_sync("save_api_key", [](App&, const CommandArgs& a) { return reply_json("\"" + a.text("apiKey") + "\""); });
  d.add_sync("save_theme", [](App&, const CommandArgs& a) {
    // The value is dropped; reading it is what makes theme a required argument, so leaving it out
    // gives an error instead of null.
    a.text("theme");
    return reply_null();
  });
  d.add_async("get_candles", [](App&, CommandArgs a) -> boost::asio::awaitable<Reply> {
    const auto tf = a.text("thscode");
    // A missing flag and an explicit null both leave the optional empty and count as false, while
    // a value of another type, such as "yes", is an error.
    const bool force = a.opt_bool("forceRefresh").value_or(false);
    co_return reply_json(force ? "true" : "false");
  });
  d.add_async("compute_indicators", [](App&, CommandArgs a) -> boost::asio::awaitable<Reply> {
    // The type name passed to the decoder ends up in the error text: -1 gives "expected usize".
    const auto cut = a.optional("cutoffIndex", [](const auto& v) { return decode::as_u64(v, "usize"); });
    co_return reply_json(cut ? std::to_string(*cut) : "null");
  });
}

}  // namespace

TEST(Dispatcher, ErrorTextsFollowTheCommandConventions) {
  TestApp t;
  add_probe_commands(t.dispatcher);
  struct Case {
    std::string name, args;
    bool ok;
    // The JSON reply when ok is true, otherwise the error text; compared in full, so a change of
    // wording fails the row.
    std::string body;
  } cases[] = {
      {"get_confiG", "{}", false, "Command get_confiG not found"},
      {"save_theme ", "{}", false, "Command save_theme  not found"},
      {"save_api_key", "{}", false,
       "invalid args `apiKey` for command `save_api_key`: command save_api_key missing required key apiKey"},
      {"save_api_key", R"({"apiKey":null})", false,
       "invalid args `apiKey` for command `save_api_key`: invalid type: null, expected a string"},
      {"save_api_key", R"({"apiKey":5})", false,
       "invalid args `apiKey` for command `save_api_key`: invalid type: integer `5`, expected a string"},
      {"save_api_key", R"({"apiKey":["a"]})", false,
       "invalid args `apiKey` for command `save_api_key`: invalid type: sequence, expected a string"},
      {"save_api_key", R"({"apiKey":"k","extra":1})", true, "\"k\""},
      {"save_theme", R"({"theme":"dark","other":true})", true, "null"},
      {"get_candles", R"({"thscode":"A"})", true, "false"},
      {"get_candles", R"({"thscode":"A","forceRefresh":null})", true, "false"},
      {"get_candles", R"({"thscode":"A","forceRefresh":"yes"})", false,
       "invalid args `forceRefresh` for command `get_candles`: invalid type: string \"yes\", expected a boolean"},
      {"compute_indicators", R"({"cutoffIndex":-1})", false,
       "invalid args `cutoffIndex` for command `compute_indicators`: invalid value: integer `-1`, expected usize"},
      {"compute_indicators", R"({"cutoffIndex":2.5})", false,
       "invalid args `cutoffIndex` for command `compute_indicators`: invalid type: floating point `2.5`, expected usize"},
      {"compute_indicators", R"({"cutoffIndex":null})", true, "null"},
      {"compute_indicators", R"({"cutoffIndex":7})", true, "7"},
      {"save_theme", "{\"theme\":" + std::string(300, '[') + std::string(300, ']') + "}", false,
       "invalid args for command `save_theme`: the argument object nests deeper than 256 levels"},
      {"save_theme", R"({"theme":1e400})", false,
       "invalid args for command `save_theme`: a number in the argument object is out of range"},
      {"save_theme", R"({"theme":)", false,
       "invalid args for command `save_theme`: the argument object is not valid JSON"},
      {"save_theme", "[1]", false, "invalid args for command `save_theme`: the argument object is not a JSON object"},
  };
  for (const auto& c : cases) {
    const auto a = t.call(c.name, c.args);
    EXPECT_EQ(a.ok, c.ok) << c.name << " " << c.args;
    EXPECT_EQ(a.body, c.body) << c.name << " " << c.args;
    // Arguments the shell parsed decode with the same texts (the shells refuse frames
    // nested too deeply or not parsing before they get here, naming the command).
    if (json::nesting_deeper_than(c.args) || !decode::Json::accept(c.args)) continue;
    // Rows that parse run a second time through the parsed entry: [1] is checked both ways, while
    // the object cut off after its colon is checked as text only.
    const auto p = t.call_parsed(c.name, decode::Json::parse(c.args));
    EXPECT_EQ(p.ok, c.ok) << "parsed: " << c.name << " " << c.args;
    EXPECT_EQ(p.body, c.body) << "parsed: " << c.name << " " << c.args;
  }
  // A null in place of the argument object counts as an object without keys, so the complaint is
  // about the missing key; an array is refused as a whole.
  EXPECT_EQ(t.call_parsed("save_theme", decode::Json(nullptr)).body,
            "invalid args `theme` for command `save_theme`: command save_theme missing required key theme");
  EXPECT_EQ(t.call_parsed("save_theme", decode::Json::array()).body,
            "invalid args for command `save_theme`: the argument object is not a JSON object");
}

TEST(Dispatcher, OnlyNamesOfTheCommandSetRegister) {
  TestApp t;
  // The size of the set is pinned, so adding or removing a command name means changing this number
  // too.
  EXPECT_EQ(Dispatcher::command_names().size(), 48u);
  EXPECT_THROW(t.dispatcher.add_sync("drop_tables", {}), std::logic_error);
  register_health_commands(t.dispatcher);
  for (auto n : Dispatcher::command_names()) {
    // Being in the set is not enough to be callable: a listed name without a handler answers with
    // the same text as an unknown one.
    if (t.dispatcher.has(n)) continue;
    EXPECT_EQ(t.call(std::string(n)).body, "Command " + std::string(n) + " not found");
  }
}

TEST(Dispatcher, AsyncAnswersMayArriveOutOfOrder) {
  TestApp t;
  t.dispatcher.add_async("get_snapshots", [](App& app, CommandArgs a) -> boost::asio::awaitable<Reply> {
    // Here thscodes carries the wait in milliseconds, which lets each call choose how late it
    // answers.
    const auto ms = a.required("thscodes", [](const auto& v) { return decode::as_i64(v); });
    // The timer runs on the coroutine's own executor and the wait suspends the coroutine instead
    // of blocking a thread, so the second call can finish during the first one's wait.
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
    timer.expires_after(std::chrono::milliseconds(ms));
    co_await timer.async_wait(boost::asio::use_awaitable);
    (void)app;
    co_return reply_json(std::to_string(ms));
  });
  std::mutex mu;
  std::vector<std::string> order;
  std::promise<void> done;
  std::atomic<int> left{2};
  // Answers may arrive on another thread, so the list is filled under the lock. The promise can be
  // set just once, hence the countdown from two.
  auto record = [&](host::Answer a) {
    std::lock_guard lock(mu);
    order.push_back(a.body);
    if (--left == 0) done.set_value();
  };
  t.dispatcher.invoke("get_snapshots", R"({"thscodes":200})", record);
  t.dispatcher.invoke("get_snapshots", R"({"thscodes":1})", record);
  done.get_future().wait();
  // The call started first waits 200 ms and the second 1 ms, so the later one answers first.
  EXPECT_EQ(order, (std::vector<std::string>{"1", "200"}));
}

TEST(HealthCommands, ResetClearsOneKeyOrAll) {
  TestApp t;
  register_health_commands(t.dispatcher);
  auto& h = t.state.provider_health;
  // Health is kept per provider and market: these calls make the separate keys yahoo, yahoo:us and
  // tencent.
  h.record_failure("yahoo", {}, "e");
  h.record_failure("yahoo", "us", "e");
  h.record_failure("tencent", {}, "e");
  // The name is trimmed before the lookup, the ideographic space U+3000 included. Just the exact
  // key yahoo is reset; yahoo:us keeps its one failure.
  auto a = t.call("reset_provider_health", R"({"provider":"  yahoo\u3000"})");
  ASSERT_TRUE(a.ok);
  EXPECT_NE(a.body.find(R"("provider":"yahoo","available":true,"consecutive_failures":0)"), std::string::npos);
  EXPECT_NE(a.body.find(R"("provider":"yahoo:us","available":true,"consecutive_failures":1)"), std::string::npos);
  EXPECT_NE(a.body.find(R"("provider":"tencent","available":true,"consecutive_failures":1)"), std::string::npos);
  for (const char* args : {"{}", R"({"provider":null})", R"({"provider":"   "})"}) {
    // Records a new failure each round, so that every spelling of "no provider" has something to
    // clear.
    h.record_failure("tencent", {}, "e");
    a = t.call("reset_provider_health", args);
    EXPECT_EQ(a.body.find("\"consecutive_failures\":1"), std::string::npos) << args;
    // Clearing everything removes the entries, whereas resetting one key above left it listed with
    // zero failures.
    EXPECT_EQ(a.body.find("yahoo:us"), std::string::npos) << args;
  }
  EXPECT_EQ(t.call("get_provider_health").body, a.body);
}
