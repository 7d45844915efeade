// The pieces that turn page traffic into calls: framing, flags and where the window may go.
#include <cstring>
#include <string_view>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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
  const std::string deep = R"({"id":12,"cmd":"x","args":{"a":)" + std::string(300, '[') + std::string(300, ']') + "}}";
  // Ends in ": ": the reason that follows is the JSON parser's, in its own words.
  constexpr const char* kBadJsonOfX = "the call of command `x` is not valid JSON: ";
  const struct {
    std::string frame;
    const char* error;  // the error text or its start; empty: parses
    const char* id;     // the id of the call, also when it is refused
    const char* cmd;
    const char* args;
  } cases[] = {
      {R"({"id":1,"cmd":"get_config","args":{}})", "", "1", "get_config", "{}"},
      {R"({"id":2,"cmd":"get_candles","args":{"thscode":"300750.SZ","forceRefresh":null}})", "", "2", "get_candles",
       R"({"forceRefresh":null,"thscode":"300750.SZ"})"},
      {R"({"id":3,"cmd":"get_config"})", "", "3", "get_config", "{}"},
      {R"({"id":4,"cmd":"get_config","args":null})", "", "4", "get_config", "{}"},
      {R"({"id":5,"cmd":"x","args":[1]})", "the arguments must be a JSON object", "5", "", ""},
      {R"({"id":6,"cmd":7})", "a call needs a text `cmd`", "6", "", ""},
      {R"({"id":"8","cmd":"x"})", "a call needs a numeric `id`", "", "", ""},
      {R"({"cmd":"x"})", "a call needs a numeric `id`", "", "", ""},
      {R"([1,2])", "a call must be a JSON object", "", "", ""},
      // Frames that are not JSON are still answered when their id can be read.
      {R"({"id":9,"cmd":"x",)", kBadJsonOfX, "9", "", ""},
      {R"({"id":10,"cmd":"x","args":{"n":1e999}})", kBadJsonOfX, "10", "", ""},
      {R"({"cmd":"x","args":{"s":"\ud800"},"id":11})", kBadJsonOfX, "11", "", ""},
      {deep, "the call of command `x` is not valid JSON: it nests deeper than 256 levels", "12", "", ""},
      {"{\"id\":13,\"cmd\":\"x\",\"args\":{\"s\":\"\xff\"}}", kBadJsonOfX, "13", "", ""},
      {"not json", "the call is not valid JSON: ", "", "", ""},
  };
  for (const auto& c : cases) {
    std::string id;
    auto call = parse_page_call(c.frame, &id);
    if (*c.error) {
      ASSERT_FALSE(call) << c.frame;
      EXPECT_THAT(call.error(), ::testing::StartsWith(c.error)) << c.frame;
      if (std::string_view(c.error).ends_with(": ")) {
        // A reason is given, without the parser's "[json.exception…]" tag.
        const std::string reason = call.error().substr(std::strlen(c.error));
        EXPECT_FALSE(reason.empty()) << c.frame;
        EXPECT_THAT(reason, ::testing::Not(::testing::HasSubstr("json.exception"))) << c.frame;
      }
      EXPECT_EQ(id, c.id) << c.frame;
    } else {
      ASSERT_TRUE(call) << c.frame << ": " << call.error();
      EXPECT_EQ(call->id_json, c.id);
      EXPECT_EQ(call->cmd, c.cmd);
      EXPECT_EQ(call->args.dump(), c.args);
    }
  }
  auto window = parse_window_call(R"({"cmd":"get_config","args":{"x":1}})");
  ASSERT_TRUE(window);
  EXPECT_EQ(window->cmd, "get_config");
  EXPECT_EQ(window->args, nlohmann::json({{"x", 1}}));
  EXPECT_FALSE(parse_window_call(R"({"args":{}})"));
  EXPECT_FALSE(parse_window_call(std::string(kMaxCallBytes + 1, ' ')));
}

TEST(BridgeMessages, IdsOfBrokenFrames) {
  const struct {
    const char* frame;
    const char* id;
  } cases[] = {
      {R"({"id":7})", "7"},
      {R"(  { "cmd" : "x" , "id" : -2.5e3 , "args": {"id": 1})", "-2.5e3"},
      {R"({"args":{"id":5,"s":"}\"{"},"id":6,"cmd":)", "6"},  // nested ids and quoted brackets
      {R"({"a":[1,{"b":"]"}],"id":0})", "0"},
      {R"({"id":"7"})", ""},
      {R"({"id":07})", ""},
      {R"({"id":1e})", ""},
      {R"({"id":)", ""},
      {R"([{"id":1}])", ""},
      {R"({"cmd":"x" "id":3})", ""},  // unreadable before the id
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(recover_call_id(c.frame), c.id) << c.frame;
}

// The arguments the command core receives are the ones it got before, when they crossed
// as text: parsed from the frame, written back and parsed again.
TEST(BridgeMessages, ArgumentsOfEveryTypeDecodeAsBefore) {
  const std::string frame = R"({"id":1,"cmd":"x","args":{
    "null":null,"t":true,"f":false,"zero":0,"neg":-12,"i64min":-9223372036854775808,
    "u64max":18446744073709551615,"past_u64":18446744073709551616,"big_neg":-9223372036854775809,
    "float":1.5,"exp":-2.5e-7,"tiny":5e-324,"int_float":2.0,"neg_zero":-0.0,
    "text":"a\"b\\c\/d\b\f\n\r\t\u0001","cjk":"宁德时代\u3000","pair":"\ud83d\ude00 😀",
    "empty_text":"","list":[1,"x",null,[],{}],"obj":{"b":1,"a":{"z":[true]}},
    "empty_obj":{},"empty_list":[],"dup":1,"dup":2}})";
  auto call = parse_page_call(frame);
  ASSERT_TRUE(call) << call.error();
  const auto before = nlohmann::json::parse(nlohmann::json::parse(frame)["args"].dump());
  EXPECT_EQ(call->args, before);
  EXPECT_EQ(call->args.dump(), before.dump());
  // Number kinds decide the decoding rules ("integer" against "floating point").
  for (const auto& [key, value] : before.items()) EXPECT_EQ(call->args[key].type(), value.type()) << key;
  EXPECT_TRUE(call->args["u64max"].is_number_unsigned());
  EXPECT_TRUE(call->args["past_u64"].is_number_float());
  EXPECT_TRUE(call->args["int_float"].is_number_float());
  EXPECT_EQ(call->args["dup"], 2);
}

TEST(ShellOptions, Flags) {
  const auto display = testing::fake_env({{"DISPLAY", ":0"}});
  const struct {
    std::vector<const char*> argv;
    bool with_display;
    const char* error;  // empty: parses
    bool browser;
    int port;
    bool help = false;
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
      {{"quorvel", "--help"}, true, "", false, 0, true},
      {{"quorvel", "-h", "--browser"}, true, "", true, 0, true},
      {{"quorvel", "--help", "--bogus"}, true, "unknown argument `--bogus`", false, 0},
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
      EXPECT_EQ(o->help, c.help) << what;
    }
  }
  // The help names the real data folder.
  const auto context = build_app_context(embedded_assets(), testing::fake_env({}));
  EXPECT_NE(std::string_view(kHelp).find("/" + context.identifier + "/tamsek.sqlite3"), std::string_view::npos);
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
