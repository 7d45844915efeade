// The pieces that turn page traffic into calls: framing, flags and where the window may go.
#include <gtest/gtest.h>

#include "host/bridge_messages.hpp"
#include "host/navigation_policy.hpp"
#include "host/shell_options.hpp"
#include "host/tests/fake_env.hpp"

namespace quorvel::host {
namespace {

TEST(BridgeMessages, Answers) {
  EXPECT_EQ(answer_message({true, R"({"b":1,"a":2})"}), R"({"ok":true,"value":{"b":1,"a":2}})");
  EXPECT_EQ(answer_message({true, ""}), R"({"ok":true,"value":null})");
  EXPECT_EQ(answer_message({false, "invalid args `apiKey` \"x\"\n"}),
            R"({"ok":false,"error":"invalid args `apiKey` \"x\"\n"})");
  EXPECT_EQ(framed_answer_message("7", {true, "[]"}), R"({"id":7,"ok":true,"value":[]})");
  EXPECT_EQ(event_message("alerts-triggered", R"({"triggered":[]})"),
            R"({"event":"alerts-triggered","payload":{"triggered":[]}})");
}

TEST(BridgeMessages, PageCalls) {
  const struct {
    const char* frame;
    const char* error;  // empty: parses
    const char* id;
    const char* cmd;
    const char* args;
  } cases[] = {
      {R"({"id":1,"cmd":"get_config","args":{}})", "", "1", "get_config", "{}"},
      {R"({"id":2,"cmd":"get_candles","args":{"thscode":"300750.SZ","forceRefresh":null}})", "",
       "2", "get_candles", R"({"forceRefresh":null,"thscode":"300750.SZ"})"},
      {R"({"id":3,"cmd":"get_config"})", "", "3", "get_config", "{}"},
      {R"({"id":4,"cmd":"get_config","args":null})", "", "4", "get_config", "{}"},
      {R"({"id":5,"cmd":"x","args":[1]})", "the arguments must be a JSON object", "5", "", ""},
      {R"({"id":6,"cmd":7})", "a call needs a text `cmd`", "6", "", ""},
      {R"({"id":"8","cmd":"x"})", "a call needs a numeric `id`", "", "", ""},
      {R"({"cmd":"x"})", "a call needs a numeric `id`", "", "", ""},
      {R"([1,2])", "a call must be a JSON object", "", "", ""},
      {R"({"id":9,"cmd":"x",)", "a call must be a JSON object", "", "", ""},
  };
  for (const auto& c : cases) {
    std::string id;
    auto call = parse_page_call(c.frame, &id);
    if (*c.error) {
      ASSERT_FALSE(call) << c.frame;
      EXPECT_EQ(call.error(), c.error) << c.frame;
      EXPECT_EQ(id, c.id) << c.frame;
    } else {
      ASSERT_TRUE(call) << c.frame << ": " << call.error();
      EXPECT_EQ(call->id_json, c.id);
      EXPECT_EQ(call->cmd, c.cmd);
      EXPECT_EQ(call->args_json, c.args);
    }
  }
  auto window = parse_window_call(R"({"cmd":"get_config","args":{"x":1}})");
  ASSERT_TRUE(window);
  EXPECT_EQ(window->cmd, "get_config");
  EXPECT_FALSE(parse_window_call(R"({"args":{}})"));
}

TEST(ShellOptions, Flags) {
  const auto display = testing::fake_env({{"DISPLAY", ":0"}});
  const struct {
    std::vector<const char*> argv;
    bool with_display;
    const char* error;  // empty: parses
    bool browser;
    int port;
  } cases[] = {
      {{"quorvel"}, true, "", false, 0},
      {{"quorvel"}, false, "", true, 0},
      {{"quorvel", "--browser"}, true, "", true, 0},
      {{"quorvel", "--browser", "--port", "8123"}, true, "", true, 8123},
      {{"quorvel", "--port=0", "--browser"}, true, "", true, 0},
      {{"quorvel", "--port"}, true, "--port needs a number", false, 0},
      {{"quorvel", "--port", "65536"}, true, "--port needs a number from 0 to 65535, got `65536`", false, 0},
      {{"quorvel", "--port", "-1"}, true, "--port needs a number from 0 to 65535, got `-1`", false, 0},
      {{"quorvel", "--port", "80x"}, true, "--port needs a number from 0 to 65535, got `80x`", false, 0},
      {{"quorvel", "--window"}, true, "unknown argument `--window`", false, 0},
  };
  for (const auto& c : cases) {
    auto o = parse_shell_options(static_cast<int>(c.argv.size()), c.argv.data(),
                                 c.with_display ? display : testing::fake_env({}));
    const std::string what = c.argv.size() > 1 ? c.argv[1] : "(none)";
    if (*c.error) {
      ASSERT_FALSE(o) << what;
      EXPECT_EQ(o.error(), c.error);
    } else {
      ASSERT_TRUE(o) << what << ": " << o.error();
      EXPECT_EQ(o->browser, c.browser) << what;
      EXPECT_EQ(o->port, c.port) << what;
    }
  }
  auto wayland = parse_shell_options(1, std::vector<const char*>{"quorvel"}.data(),
                                     testing::fake_env({{"WAYLAND_DISPLAY", "wayland-0"}}));
  ASSERT_TRUE(wayland);
  EXPECT_FALSE(wayland->browser);
}

TEST(NavigationPolicy, OnlyTheAppsPagesLoad) {
  using N = Navigation;
  const struct {
    const char* uri;
    N choice;
  } cases[] = {
      {"app://localhost/index.html", N::Load},
      {"app://localhost/", N::Load},
      {"app://localhost", N::Load},
      {"app://localhost/?x#y", N::Load},
      {"blob:app://localhost/6d1c", N::Load},
      {"about:blank", N::Load},
      {"app://localhost.evil.example/", N::Refuse},
      {"app://localhost@evil.example/", N::Refuse},
      {"app://other/", N::Refuse},
      {"blob:https://evil.example/1", N::Refuse},
      {"https://example.com/page", N::OpenExternally},
      {"HTTP://example.com/", N::OpenExternally},
      {"https:", N::Refuse},
      {"file:///etc/passwd", N::Refuse},
      {"data:text/html,<script>1</script>", N::Refuse},
      {"javascript:alert(1)", N::Refuse},
      {"about:config", N::Refuse},
      {"", N::Refuse},
  };
  for (const auto& c : cases) EXPECT_EQ(decide_navigation(c.uri), c.choice) << c.uri;
}

}  // namespace
}  // namespace quorvel::host
