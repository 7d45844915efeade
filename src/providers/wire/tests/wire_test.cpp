#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "providers/wire/service_http.hpp"
#include "providers/wire/wire_json.hpp"
#include "providers/wire/wire_lines.hpp"
#include "providers/wire/wire_numbers.hpp"

using namespace quorvel;
using namespace quorvel::wire;

TEST(WireNumbers, ChinaDatesAndTimes) {
  EXPECT_EQ(china_date_ms("2024-01-02"), 1'704'124'800'000);  // 2024-01-01 16:00 UTC
  EXPECT_EQ(china_date_ms("2024-01-01"), 1'704'038'400'000);  // from the last day of 2023
  EXPECT_EQ(china_date_ms("2024-1-2"), 1'704'124'800'000);
  for (const char* bad : {"2024/01/02", " 2024-01-02", "2024-02-30", "2024-13-01", "2024-01-02x", ""})
    EXPECT_FALSE(china_date_ms(bad)) << bad;
  EXPECT_EQ(china_compact_datetime_ms("20240102150003"), 1'704'178'803'000);
  EXPECT_EQ(china_datetime_ms("2024/01/02 15:00:03", '/'), 1'704'178'803'000);
  EXPECT_EQ(china_datetime_ms("2024-01-02 15:00:03", '-'), 1'704'178'803'000);
  EXPECT_FALSE(china_datetime_ms("2024-01-02 15:00:03", '/'));
  EXPECT_FALSE(china_datetime_ms("2024/01/02 25:00:03", '/'));
  EXPECT_FALSE(china_compact_datetime_ms("2024010215000"));
}

TEST(WireLines, AssignmentsAndLines) {
  std::vector<std::string_view> lines;
  for_each_trimmed_line(" a\r\nb \n\n c", [&](std::string_view l) { lines.push_back(l); });
  EXPECT_EQ(lines, (std::vector<std::string_view>{"a", "b", "", "c"}));

  auto a = read_assignment(R"(v_sh600519 = "1~x~2";;)", "v_");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->symbol, "sh600519");
  EXPECT_EQ(a->value, "1~x~2");
  EXPECT_EQ(read_assignment(R"(v_x="";)", "v_")->value, "");
  EXPECT_FALSE(read_assignment("v_x", "v_"));
  EXPECT_FALSE(read_assignment(R"(var hq_str_x="1")", "v_"));

  std::vector<std::string_view> parts;
  split_into("a~~b", '~', parts);
  EXPECT_EQ(parts, (std::vector<std::string_view>{"a", "", "b"}));
  split_into("", '~', parts);
  EXPECT_EQ(parts.size(), 1u);
}

TEST(WireJson, ValuesAndCappedErrors) {
  const auto j = nlohmann::json::parse(R"({"n":1.5,"t":" 2 ","x":"a","i":5,"f":5.0,"u":18446744073709551615})");
  EXPECT_EQ(json_number_or_zero(json_member(j, "n")), 1.5);
  EXPECT_EQ(json_number_or_zero(json_member(j, "t")), 2.0);
  EXPECT_EQ(json_number_or_zero(json_member(j, "x")), 0.0);
  EXPECT_EQ(json_number_or_zero(json_member(j, "missing")), 0.0);
  EXPECT_EQ(json_decimal(j["t"], TextNumbers::AsIs), std::nullopt);
  EXPECT_EQ(json_int64(j["i"]), 5);
  EXPECT_FALSE(json_int64(j["f"]));
  EXPECT_FALSE(json_int64(j["u"]));

  const std::string hostile = std::string("<html>\x01\x1b[31m") + std::string(500, 'x');
  const auto bad = parse_json(hostile);
  ASSERT_FALSE(bad);
  for (unsigned char c : bad.error()) EXPECT_GE(c, 0x20);
  EXPECT_LE(bad.error().size(), 210u);
  EXPECT_FALSE(parse_json("[1] x"));
  EXPECT_TRUE(parse_json(" [1] \n"));
}

TEST(WireServiceHttp, AFailureNamesTheClientAndTheVariable) {
  ::setenv("QUORVEL_WIRE_TEST_BASE_URL", "not a url", 1);
  const ServiceProfile profile{"TestClient", std::chrono::seconds(1), std::chrono::seconds(2), "UA/1"};
  auto c = build_service_http(profile, "wire_test", "https://example.invalid");
  ::unsetenv("QUORVEL_WIRE_TEST_BASE_URL");
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error(),
            "failed to build the HTTP client of TestClient: invalid base address "
            "(QUORVEL_WIRE_TEST_BASE_URL)");
  auto ok = build_service_http(profile, "wire_test", "https://example.invalid");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->options().user_agent, "UA/1");
  EXPECT_EQ(ok->options().total_timeout, std::chrono::seconds(2));
  EXPECT_EQ(build_service_http(profile, "wire_test", "nope").error(),
            "failed to build the HTTP client of TestClient: invalid base address");
}

TEST(WireServiceHttp, AnswersBecomeTheClientsFailureTexts) {
  const RequestTexts texts{"X 请求失败", "X HTTP", "读取 X 失败"};
  struct Case {
    Result<http::Response> r;
    RequestFailure kind;
    std::string text;
  };
  http::Response bad;
  bad.status = 502;
  Case cases[] = {{err("请求超时"), RequestFailure::NotSent, "X 请求失败: 请求超时"},
                  {err("响应不完整"), RequestFailure::Unread, "读取 X 失败: 响应不完整"},
                  {bad, RequestFailure::Status, "X HTTP 502"}};
  for (auto& c : cases) {
    RequestFailure kind = RequestFailure::None;
    auto a = answered(std::move(c.r), texts, &kind);
    EXPECT_EQ(a.error(), c.text);
    EXPECT_EQ(kind, c.kind);
  }
  http::Response good;
  good.status = 204;
  EXPECT_TRUE(answered(good, texts));
}
