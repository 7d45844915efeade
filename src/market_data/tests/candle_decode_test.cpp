/*
 * Checks that candles written as JSON decode to equal values, that a plain array is read by
 * position, and that bad objects throw with an exact text.
 */
#include <gtest/gtest.h>

#include "market/market_json.hpp"
#include "market_data/candle_decode.hpp"

using namespace quorvel;

TEST(CandleDecode, ReadsBackWhatIsWrittenAndNeedsEveryKey) {
  // -28800 s is midnight of 1 January 1970 at UTC+8, so a negative time is covered; 1.0 / 3 makes
  // the equality below depend on full precision.
  const CandleList bars{{-28800, -28800000, 1.0 / 3, 2, 0.5, 1.25, 1e6, 123456789.5},
                        {86400, 86400000, 10, 11, 9, 10.5, 0, 0}};
  json::JsonWriter w;
  write_candles(w, bars);
  EXPECT_EQ(decode_candles(decode::Json::parse(w.str())), bars);
  EXPECT_EQ(decode_candle(decode::Json::parse("[1,2,3,4,5,6,7,8]")), (Candle{1, 2, 3, 4, 5, 6, 7, 8}));

  const struct {
    const char* json;
    const char* error;
  } bad[] = {
      {R"({"time":1,"date_ms":2,"open":3,"high":4,"low":5,"close":6,"volume":7})", "missing field `turnover`"},
      {R"({"time":1.5,"date_ms":2,"open":3,"high":4,"low":5,"close":6,"volume":7,"turnover":8})",
       "invalid type: floating point `1.5`, expected i64"},
      {R"({"time":1,"date_ms":2,"open":null,"high":4,"low":5,"close":6,"volume":7,"turnover":8})",
       "invalid type: null, expected f64"},
  };
  for (const auto& b : bad) {
    try {
      decode_candle(decode::Json::parse(b.json));
      // Reached only when decoding did not throw; otherwise an accepted bad input would pass
      // unnoticed.
      ADD_FAILURE() << b.json;
    } catch (const decode::DecodeError& e) {
      EXPECT_STREQ(e.what(), b.error);
    }
  }
}
