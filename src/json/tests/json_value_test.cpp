/*
 * Holds read_json under the tree rules against nlohmann's parser: both must build the same value
 * from valid text and both must refuse invalid text. Valid input comes from fixed samples and from
 * random_doc, which builds nested documents out of a seeded generator. A separate list covers
 * malformed text, and a few exact messages and the nesting limit are pinned at its end.
 */
#include <random>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "json/json_value.hpp"

using nlohmann::json;
using quorvel::json::kTreeRules;
using quorvel::json::read_json;

namespace {

// Under the tree rules the reader and nlohmann's parser agree: same value and same number
// kinds (dump shows both).
void expect_same(const std::string& text) {
  const json want = json::parse(text);
  auto got = read_json(text, kTreeRules);
  // Stops this call before an empty result is dereferenced; the caller's loop goes on to the next
  // document.
  ASSERT_TRUE(got) << got.error() << " in " << text;
  // Equality alone would miss a changed number kind, because nlohmann treats 1 and 1.0 as equal,
  // while their dumps differ.
  EXPECT_EQ(got->dump(), want.dump()) << text;
  EXPECT_EQ(*got, want) << text;
}

// Kinds 5 and 6 are the containers. Past depth 3 the pick is limited to the five scalar kinds,
// which ends the recursion after at most four nested levels.
std::string random_doc(std::mt19937_64& rng, int depth) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };
  const int kind = depth > 3 ? pick(5) : pick(7);
  switch (kind) {
    // The shift keeps the sign and varies the length: by 0 it leaves a full 64-bit value, by 59 a
    // number from -16 to 15.
    case 0: return std::to_string(static_cast<std::int64_t>(rng()) >> pick(60));
    case 1: {
      char buf[64];
      // Prints 1 to 17 significant digits of a 53-bit integer scaled by a power of two from -60 to
      // 19, so plain and exponent forms both occur.
      std::snprintf(buf, sizeof buf, "%.*g", 1 + pick(17),
                    std::ldexp(static_cast<double>(rng() >> 11), pick(80) - 60) * (pick(2) ? -1 : 1));
      std::string s = buf;
      // %g can print a bare "3", which would be read as an integer; ".5" keeps this kind floating
      // point.
      return s.find_first_of(".e") == std::string::npos ? s + ".5" : s;
    }
    case 2: {
      static const char* strs[] = {
          R"("")",        R"("a\"b\\c\/d")", R"("\u00e9\u4e2d\ud83d\ude00")", R"("tab\tnl\nret\r\b\f")",
          "\"中文 é 😀\"", R"("\u0000x")"};
      return strs[pick(6)];
    }
    case 3: {
      // Holds the edges of the integer types: 18446744073709551615 still fits unsigned, the next
      // number does not, and -9223372036854775809 is one below the signed minimum.
      static const char* lits[] = {"true",
                                   "false",
                                   "null",
                                   "0",
                                   "-0",
                                   "18446744073709551615",
                                   "18446744073709551616",
                                   "-9223372036854775808",
                                   "-9223372036854775809",
                                   "-1e-400",
                                   "1E2",
                                   "0.1e+2"};
      return lits[pick(12)];
    }
    case 4: return "\"s" + std::to_string(pick(1000)) + "\"";
    case 5: {
      std::string s = "[";
      for (int i = 0, n = pick(6); i < n; ++i) s += (i ? ", " : "") + random_doc(rng, depth + 1);
      return s + "]";
    }
    default: {
      std::string s = "{";
      // Up to five members share four key names, so repeated keys turn up often and test that both
      // parsers keep the same one.
      for (int i = 0, n = pick(6); i < n; ++i)
        s += (i ? "," : "") + std::string("\"k") + std::to_string(pick(4)) + "\" : " + random_doc(rng, depth + 1);
      return s + "}";
    }
  }
}

}  // namespace

TEST(JsonTree, AgreesWithNlohmannOnValidDocuments) {
  for (const char* t : {"0", " [ ] ", "{}", R"({"a":1,"a":2})", "[1,-1,1.0,-0.0,1e-7,123456789012345678]",
                        R"({"chart":{"result":[{"timestamp":[1577975400],"x":null}]}})", "\t\r\n[true , false,null]\n",
                        R"([{"a\u00e9":{"b\u00e9":[{"c\u00e9":1}],"d":{"\u00e9":2}},"e\u00e9":3},{"f\u00e9":4}])"})
    expect_same(t);
  // Too small for a double without an exponent: zero, not an overflow.
  expect_same("[0." + std::string(400, '0') + "1,-0." + std::string(400, '0') + "1]");
  // The fixed seed produces the same documents on each run, so a failing one can be reproduced.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 3000; ++i) expect_same(random_doc(rng, 0));
}

TEST(JsonTree, RefusesWhatIsNotJson) {
  const char* bad[] = {"",
                       " ",
                       "[",
                       "]",
                       "[1,]",
                       "{\"a\"}",
                       "{\"a\":}",
                       "{a:1}",
                       "[01]",
                       "[1.]",
                       "[.5]",
                       "[+1]",
                       "[1e]",
                       "[-]",
                       "tru",
                       "nul",
                       "[1] x",
                       "\"abc",
                       "\"a\x01\"",
                       "\"\\x\"",
                       "\"\\u12\"",
                       "\"\\ud800\"",
                       "\"\\udc00\"",
                       "\"\\ud800\\u0041\"",
                       "\"\xff\"",
                       "\"\xc0\xaf\"",
                       "\"\xed\xa0\x80\"",
                       "\"\xe4\xb8\"",
                       "[1 2]",
                       "{\"a\":1 \"b\":2}",
                       "NaN",
                       "[Infinity]",
                       "'a'",
                       "<html>",
                       "[1e400]"};
  for (const char* t : bad) {
    EXPECT_FALSE(read_json(t, kTreeRules)) << t;
    // Checks the list itself: nlohmann must refuse each entry as well.
    EXPECT_FALSE(json::accept(t)) << t;
  }
  EXPECT_EQ(read_json("[1,]", kTreeRules).error(), "invalid value at byte 3");
  // 512 levels are the most allowed; the 513th bracket sits at byte 512, counted from zero.
  EXPECT_TRUE(read_json(std::string(512, '[') + std::string(512, ']'), kTreeRules));
  EXPECT_EQ(read_json(std::string(513, '[') + std::string(513, ']'), kTreeRules).error(),
            "nesting too deep at byte 512");
}
