/*
 * Checks how a command name decides who answers: a plugin, the command core, or the router itself
 * with a refusal. The fixture joins a router to a fake core, two plugins, an event bus and a
 * process control, and counts requests to quit. Calls go in as text or as parsed JSON and come
 * back through an answer callback, which these tests expect to run before the call returns. The
 * core's record of calls then shows whether a name got through to it.
 */
#include <optional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host/command_router.hpp"
#include "host/process_plugin.hpp"
#include "host/test_event_plugin.hpp"
#include "host/tests/fake_core.hpp"
#include "host/tests/fake_env.hpp"

namespace quorvel::host {
namespace {

using testing::fake_env;
using testing::FakeCore;

// Works just for commands that answer before invoke() returns. The callback writes to a local
// variable, so an answer that came later would write to one that is gone. When none came, the test
// is marked as failed and a default answer is returned so that the caller can go on.
Answer call(CommandCore& core, const std::string& name, const std::string& args = "{}") {
  std::optional<Answer> got;
  core.invoke(name, args, [&](Answer a) { got = std::move(a); });
  EXPECT_TRUE(got) << name << " was not answered at once";
  return got.value_or(Answer{});
}

// The environment variable turns on the test plugin, which is otherwise refused even when it has
// been added. The context comes before the router because the router is built from it.
struct Routed : ::testing::Test {
  Routed() : context(build_app_context(embedded_assets(), fake_env({{"QUORVEL_TEST_EVENTS", "1"}}))), router(context) {
    core.on("get_config", [](const std::string&, AnswerFn a) { a({true, R"({"theme":"light"})"}); });
    router.add_plugin(std::make_unique<ProcessPlugin>(process));
    router.add_plugin(std::make_unique<TestEventPlugin>(events));
    router.set_core(&core);
    process.set_quit([this] { ++quits; });
  }
  AppContext context;
  CommandRouter router;
  FakeCore core;
  EventBus events;
  ProcessControl process;
  int quits = 0;
};

TEST_F(Routed, CallsGoToPluginsOrTheCommandCore) {
  // A name needs a plugin part and a command part around the bar to count as a plugin call;
  // without one of them it goes to the core as an ordinary name. "get_confi" shows that names must
  // match in full.
  const struct {
    const char* name;
    bool ok;
    const char* body;
    bool reaches_core;
  } cases[] = {
      {"get_config", true, R"({"theme":"light"})", true},
      {"get_confi", false, "Command get_confi not found", true},
      {"plugin:process|kill", false, "plugin:process|kill is not allowed", false},
      {"plugin:app|hide", false, "plugin:app|hide is not allowed", false},
      {"plugin:updater|check", false, "plugin updater is not available", false},
      // not a plugin name: the core answers it
      {"plugin:process", false, "Command plugin:process not found", true},
      {"plugin:|exit", false, "Command plugin:|exit not found", true},
  };
  for (const auto& c : cases) {
    // The core's record grows over the whole loop, so the difference is checked: 1 for a name that
    // reached it and 0 for one stopped earlier.
    const auto before = core.calls().size();
    const Answer a = call(router, c.name);
    EXPECT_EQ(a.ok, c.ok) << c.name;
    EXPECT_EQ(a.body, c.body) << c.name;
    EXPECT_EQ(core.calls().size() - before, c.reaches_core ? 1u : 0u) << c.name;
  }
  EXPECT_EQ(quits, 0);
}

TEST_F(Routed, ProcessExitAndRestart) {
  // A missing or null code means 0. Text and fractions are refused, not converted. 4294967296 is 2
  // to the power 32, which would turn into 0 if it were cut to 32 bits, so it has to be refused as
  // well.
  const struct {
    const char* args;
    bool ok;
    int code;
  } exits[] = {
      {"{}", true, 0},
      {R"({"code":null})", true, 0},
      {R"({"code":3})", true, 3},
      {R"({"code":-1})", true, -1},
      {R"({"code":"3"})", false, 0},
      {R"({"code":1.5})", false, 0},
      {R"({"code":4294967296})", false, 0},
  };
  for (const auto& c : exits) {
    // A fresh control for each row, so that the outcome and exit code of an earlier row cannot
    // make a later one pass.
    ProcessControl fresh;
    int quit = 0;
    fresh.set_quit([&] { ++quit; });
    ProcessPlugin plugin(fresh);
    std::optional<Answer> got;
    plugin.invoke("exit", c.args, [&](Answer a) { got = a; });
    ASSERT_TRUE(got);
    EXPECT_EQ(got->ok, c.ok) << c.args;
    EXPECT_EQ(quit, c.ok ? 1 : 0) << c.args;
    EXPECT_EQ(fresh.outcome(), c.ok ? ProcessControl::Outcome::Exit : ProcessControl::Outcome::Run);
    // A refused call leaves the code at 0, the outcome at Run and the quit callback uncalled.
    EXPECT_EQ(fresh.exit_code(), c.code) << c.args;
  }
  const Answer r = call(router, "plugin:process|restart");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.body, "null");
  EXPECT_EQ(process.outcome(), ProcessControl::Outcome::Restart);
  EXPECT_EQ(quits, 1);
  EXPECT_TRUE(core.calls().empty());
}

TEST_F(Routed, TestPluginEmitsBeforeItAnswers) {
  std::vector<std::string> seen;
  events.subscribe([&](const std::string& n, const std::string& p) { seen.push_back(n + " " + p); });
  std::optional<Answer> got;
  router.invoke("plugin:test|emit", R"({"event":"candles-updated","payload":{"a":[1,2]}})", [&](Answer a) {
    // Checked inside the answer callback, because after the call returns the order of event and
    // answer could no longer be told apart.
    EXPECT_EQ(seen.size(), 1u);
    got = a;
  });
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->ok);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], R"(candles-updated {"a":[1,2]})");
  // Without an event name the call fails and nothing is emitted, so the count stays at 1.
  EXPECT_FALSE(call(router, "plugin:test|emit", R"({"payload":1})").ok);
  EXPECT_EQ(seen.size(), 1u);
}

// Parsed calls reach plugins (as text) and the command core (parsed).
TEST_F(Routed, ParsedCallsAreRoutedToo) {
  std::optional<Answer> got;
  router.invoke_parsed("plugin:test|echo", nlohmann::json{{"b", 1}, {"a", "x"}}, [&](Answer a) { got = a; });
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->ok);
  // nlohmann::json keeps object keys sorted, so "a" comes first although "b" was given first.
  EXPECT_EQ(got->body, R"({"a":"x","b":1})");
  // Cleared so that a call which is never answered cannot pass on the answer of the one before.
  got.reset();
  router.invoke_parsed("plugin:process|kill", nlohmann::json::object(), [&](Answer a) { got = a; });
  ASSERT_TRUE(got);
  EXPECT_EQ(got->body, "plugin:process|kill is not allowed");
  got.reset();
  router.invoke_parsed("get_config", nlohmann::json{{"k", 2}}, [&](Answer a) { got = a; });
  ASSERT_TRUE(got);
  EXPECT_EQ(got->body, R"({"theme":"light"})");
  ASSERT_EQ(core.calls().size(), 1u);
  EXPECT_EQ(core.calls()[0].args, R"({"k":2})");  // a core without a parsed entry gets text
}

TEST(CommandRouter, TestPluginIsRefusedUnlessEnabled) {
  // The same plugin as in the fixture, but without the environment variable: adding it is not
  // enough. No core is set either, so an ordinary command gets the message about starting.
  const auto context = build_app_context(embedded_assets(), fake_env({}));
  CommandRouter router(context);
  EventBus events;
  router.add_plugin(std::make_unique<TestEventPlugin>(events));
  EXPECT_EQ(call(router, "plugin:test|emit", R"({"event":"x"})").body, "plugin:test|emit is not allowed");
  EXPECT_EQ(call(router, "get_config").body, "the application is still starting");
}

}  // namespace
}  // namespace quorvel::host
