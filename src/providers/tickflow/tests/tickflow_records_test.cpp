// TickFlow answers and their conversion into candles.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "providers/tickflow/kline_zip.hpp"
#include "providers/tickflow/tests/tickflow_test_support.hpp"
#include "providers/tickflow/tickflow_records.hpp"

using namespace quorvel;
using namespace quorvel::testing;

// Compares whole candles, so times, prices, volumes and turnovers all have to match exactly.
TEST(TickFlowRecords, RaggedColumnsMakeSortedCandlesOnePerSecond) {
  const auto answer = parse_single_kline_response(tickflow_fixture("klines_600519.json"));
  ASSERT_TRUE(answer) << answer.error();
  ASSERT_TRUE(answer->data);
  EXPECT_EQ(answer->message, "ok");
  const CandleList expected{
      {1718726400, 1718726400000, -1450.0, 1461.2, 1440.5, 1459.9, 0, 3900000000},
      {1718812800, 1718812800000, 1460.0, 1470.0, 1455.5, 1466.66, 0, 4567890123},
      {1718899200, 1718899200900, 1468.0, 1478.9, 1460.01, 1470.5, 281.01 * 100, 4131234567.5},
  };
  EXPECT_EQ(zip_kline_columns("600519.SH", *answer->data), expected);
  // Outside the A-share markets volumes stay as sent.
  EXPECT_EQ(zip_kline_columns("AAPL.US", *answer->data).back().volume, 281.01);

  const auto none = parse_single_kline_response(tickflow_fixture("klines_no_data.json"));
  ASSERT_TRUE(none) << none.error();
  // An answer without data still parses, and its message tells why there are no bars.
  EXPECT_FALSE(none->data);
  EXPECT_EQ(none->message, "symbol not found: 999999.SH");
}

TEST(TickFlowRecords, BarsThatCannotBeChartedAreSkipped) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  KlineData d;
  // The first two fall into the same second, and -1500 comes after them although it is earliest,
  // so both the sorting and the removal of repeats are needed.
  d.timestamp = {1'700'000'000'500, 1'700'000'000'900, -1500, 5000, 6000, 7000, 8000};
  d.open = {1, 2, 3, 4, 5, 6, -7};
  d.high = {1, 2, 3, 4, inf, 6, 7};
  d.low = {1, 2, 3, 4, 5, 6, 7};
  d.close = {10, 20, 30, 0, 50, nan, 70};
  // Shorter than the price columns: the bar at index 6 reads volume 0 and is kept.
  d.volume = {12.5, 1, -3};
  d.amount = {1, 2, nan, 4, 5, 6, -7};
  // Index 1 repeats a second, 3 has close 0, 4 an infinite high and 5 a NaN close, which leaves 0,
  // 2 and 6. The lower-case suffix still counts as A-share, so 12.5 lots become 1,250.
  const CandleList c = zip_kline_columns("600519.sh", d);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].time, -1);                    // -1500 ms truncated toward zero, sorted first
  EXPECT_EQ(c[0].volume, 0);                   // -3
  EXPECT_EQ(c[0].turnover, 0);                 // NaN
  EXPECT_EQ(c[1].time, 8);                     // a negative open stays
  EXPECT_EQ(c[1].turnover, 0);                 // -7
  EXPECT_EQ(c[2].date_ms, 1'700'000'000'500);  // of one second, the bar listed first
  EXPECT_EQ(c[2].time, 1'700'000'000);
  EXPECT_EQ(c[2].volume, 1250);
  EXPECT_TRUE(zip_kline_columns("600519.SH", KlineData{}).empty());
}

TEST(TickFlowRecords, UnreadableAnswers) {
  // Columns count from 1 and point at the first character of the bad value: in the first case the
  // 1 is at 19, the comma at 20 and null at 21. A repeated field is reported at its second key.
  const struct {
    const char* body;
    const char* error;
  } klines[] = {
      {R"({"data":{"close":[1,null]}})", "invalid type: null, expected f64 at line 1 column 21"},
      {R"({"data":{"close":[1,"2"]}})", "invalid type: string \"2\", expected f64 at line 1 column 21"},
      {R"({"data":{"timestamp":[1.5]}})", "invalid type: floating point `1.5`, expected i64 at line 1 column 23"},
      {R"({"data":{"open":[1],"open":[2]}})", "duplicate field `open` at line 1 column 21"},
      {R"({"data":{"open":null}})", "invalid type: null, expected a sequence at line 1 column 17"},
      {R"({"data":null} trailing)", "trailing characters at line 1 column 15"},
  };
  for (const auto& k : klines) {
    const auto r = parse_single_kline_response(k.body);
    ASSERT_FALSE(r) << k.body;
    EXPECT_EQ(r.error(), k.error) << k.body;
  }

  const auto sh = parse_exchange_instruments_response(tickflow_fixture("instruments_HK.json"));
  ASSERT_TRUE(sh) << sh.error();
  EXPECT_EQ(sh->data.back(), (RawInstrument{"09988.HK", "HK", "09988", "", ""}));
  // The bodies are std::string here because some come from files and the table has to own their
  // text.
  const struct {
    std::string body;
    const char* error;
  } lists[] = {
      {tickflow_fixture("instruments_missing_code.json"), "missing field `code` at line 3 column 76"},
      {R"({"data":[{"symbol":"A","code":"A"}]})", "missing field `exchange` at line 1 column 35"},
      {R"({"data":[{"symbol":"A","exchange":"SH","code":"A","name":null}]})",
       "invalid type: null, expected a string at line 1 column 58"},
      {R"({"data":null})", "invalid type: null, expected a sequence at line 1 column 9"},
  };
  for (const auto& l : lists) {
    const auto r = parse_exchange_instruments_response(l.body);
    ASSERT_FALSE(r) << l.body;
    EXPECT_EQ(r.error(), l.error) << l.body;
  }
  // A list without "data" reads as empty, whereas "data": null above is an error.
  EXPECT_TRUE(parse_exchange_instruments_response(R"({"total":0})")->data.empty());
  EXPECT_EQ(parse_exchange_instruments_response(tickflow_fixture("instruments_trailing_text.json")).error(),
            "trailing characters at line 2 column 1");
  // A symbol listed twice fails the whole batch answer instead of one entry replacing the other.
  EXPECT_EQ(parse_batch_kline_response(tickflow_fixture("klines_batch_duplicate_symbol.json")).error(),
            "duplicate field `600519.SH` at line 3 column 1");

  const auto exchanges = parse_exchanges_response(tickflow_fixture("exchanges.json"));
  ASSERT_TRUE(exchanges) << exchanges.error();
  ASSERT_EQ(exchanges->data.size(), 5u);
  EXPECT_EQ(exchanges->data[4].exchange, "US");
  EXPECT_EQ(exchanges->data[4].count, 11876u);
  // Here "data" is required, unlike in the instrument list.
  EXPECT_EQ(parse_exchanges_response(R"({"code":0})").error(), "missing field `data` at line 1 column 11");
  EXPECT_EQ(parse_exchanges_response(R"({"data":[{"exchange":"SH","count":2.5}]})").error(),
            "invalid type: floating point `2.5`, expected u64 at line 1 column 35");
}
