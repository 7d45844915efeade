#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "json/json_reader.hpp"
#include "util/number_reading.hpp"

using namespace quorvel;

TEST(NumberReading, NumbersRoundAsTheFullConversion) {
  // 1 to 20 digits, leading zeros or not, a point anywhere (".5", "5" and "1.25" forms), a
  // sign, sometimes an exponent: the exact short path and the general one must both give
  // what std::from_chars gives, through the text reader and, for JSON numbers, the JSON
  // reader.
  std::uint64_t seed = 0x9E3779B97F4A7C15ull;
  const auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  int json_cases = 0;
  for (int i = 0; i < 200000; ++i) {
    const int digits = 1 + static_cast<int>(next() % 20);
    std::string mantissa;
    for (int d = 0; d < digits; ++d) mantissa += static_cast<char>('0' + next() % 10);
    if (next() % 2 == 0) mantissa.erase(0, std::min(mantissa.find_first_not_of('0'), mantissa.size() - 1));
    const std::size_t dot = next() % (mantissa.size() + 1);
    std::string text = (next() % 4 == 0) ? "-" : "";
    text += dot == mantissa.size() ? mantissa : mantissa.substr(0, dot) + "." + mantissa.substr(dot);
    if (next() % 3 == 0) text += "e" + std::to_string(static_cast<int>(next() % 60) - 30);

    double expected = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), expected);
    ASSERT_TRUE(r.ec == std::errc() && r.ptr == text.data() + text.size()) << text;
    const auto got = read_decimal(text);
    ASSERT_TRUE(got) << text;
    ASSERT_EQ(std::memcmp(&*got, &expected, sizeof expected), 0) << text;

    const std::string_view unsigned_part = std::string_view(text).substr(text[0] == '-');
    const bool json = unsigned_part[0] != '.' && !(unsigned_part.size() > 1 && unsigned_part[0] == '0' &&
                                                   unsigned_part[1] >= '0' && unsigned_part[1] <= '9');
    if (!json) continue;
    ++json_cases;
    json::JsonReader reader(text);
    const double from_json = reader.read_f64();
    ASSERT_EQ(std::memcmp(&from_json, &expected, sizeof expected), 0) << text;
  }
  EXPECT_GT(json_cases, 100000);
}
