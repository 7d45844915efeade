#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "util/number_reading.hpp"

using namespace quorvel;

TEST(NumberReading, DecimalsReadWholeTextsOnly) {
  struct Case {
    const char* text;
    std::optional<double> want;
  } cases[] = {
      {"12.5", 12.5},        {"+3", 3.0},
      {"-0.01", -0.01},      {"1e3", 1000.0},
      {".5", 0.5},           {"5.", 5.0},
      {"", std::nullopt},    {" 1", std::nullopt},
      {"1 ", std::nullopt},  {"1,2", std::nullopt},
      {"++1", std::nullopt}, {"+-1", std::nullopt},
      {"abc", std::nullopt}, {"0x10", std::nullopt},
      {"1e-400", 0.0},
  };
  for (const auto& c : cases) EXPECT_EQ(read_decimal(c.text), c.want) << c.text;
  EXPECT_TRUE(std::isinf(*read_decimal("1e400")));
  EXPECT_TRUE(std::isinf(*read_decimal("inf")));
  EXPECT_TRUE(std::isnan(*read_decimal("nan")));
  EXPECT_EQ(read_trimmed_decimal("\u3000 7.25 \t"), 7.25);
  EXPECT_EQ(finite_or_zero(" inf "), 0.0);
  EXPECT_EQ(finite_or_zero("x"), 0.0);
  EXPECT_EQ(finite_or_zero(" 2 "), 2.0);
  for (const char* bad : {"+", "-", ".", "1e", "1e+", "--1", "-+1", "+inf+", "1.2.3", "e5"})
    EXPECT_FALSE(read_decimal(bad)) << bad;
  EXPECT_TRUE(std::isinf(*read_decimal("-infinity")));
  EXPECT_EQ(read_decimal("007.50"), 7.5);
}

TEST(NumberReading, MagnitudesBeyondADoubleByTheirFirstDigit) {
  // Too small is zero and too large an infinity, whatever the sign of the exponent says.
  const std::string zeros(400, '0');
  EXPECT_EQ(read_decimal("0." + zeros + "1"), 0.0);
  EXPECT_TRUE(std::signbit(*read_decimal("-0." + zeros + "1")));
  EXPECT_TRUE(std::isinf(*read_decimal("1" + zeros + "e-10")));
  EXPECT_EQ(read_decimal("1" + zeros + "e-400"), 1.0);
  EXPECT_TRUE(std::isinf(*read_decimal("-1e99999999999")));
  EXPECT_EQ(read_decimal("1e-99999999999"), 0.0);
}

TEST(NumberReading, IntegersAreDigitsWithAnOptionalSign) {
  EXPECT_EQ(read_integer<std::int64_t>("1597026383085"), 1597026383085);
  EXPECT_EQ(read_integer<std::int64_t>("+42"), 42);
  EXPECT_EQ(read_integer<std::int64_t>("-42"), -42);
  for (const char* bad : {"", "+", " 1", "1 ", "1.0", "1e3", "9223372036854775808", "0x1"})
    EXPECT_FALSE(read_integer<std::int64_t>(bad)) << bad;
  EXPECT_EQ(read_integer<std::int64_t>("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(read_integer<std::int64_t>("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(read_integer<std::uint64_t>("18446744073709551615"), UINT64_MAX);
  for (const char* bad : {"-0", "-1", "+-1", "18446744073709551616"})
    EXPECT_FALSE(read_integer<std::uint64_t>(bad)) << bad;
  EXPECT_FALSE(read_integer<std::int32_t>("2147483648"));
}
