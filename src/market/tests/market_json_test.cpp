/*
 * Pins the JSON text the market serializers write for candles, candle responses, quote snapshots
 * and ticker infos. Exact string comparisons fix key order and number spelling; where the values
 * matter more, the text is parsed back with nlohmann::json. The column layout is checked against
 * the object layout of the same bars, so the two forms must agree number by number.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "market/market_json.hpp"

using namespace quorvel;

// The expected text fixes a spelling for each kind of number: a whole double keeps its fraction
// (10 becomes 10.0), 0.1 + 0.2 needs seventeen digits to read back, 1e21 keeps its exponent, and
// NaN and minus infinity become null because JSON has no form for them.
TEST(MarketJson, CandleKeysInOrderWithNullForNonFinite) {
  const Candle c{.time = -28800,
                 .date_ms = 1'700'000'000'000,
                 .open = 10,
                 .high = 10.5,
                 .low = 0.1 + 0.2,
                 .close = std::nan(""),
                 .volume = 1e21,
                 .turnover = -std::numeric_limits<double>::infinity()};
  EXPECT_EQ(serialize_candle(c), R"({"time":-28800,"date_ms":1700000000000,"open":10.0,"high":10.5,)"
                                 R"("low":0.30000000000000004,"close":null,"volume":1e21,"turnover":null})");
}

// Columns: one list per candle key in the objects' order, each number as the object writes
// it (non-finite as null), for no bars, one bar and several; "date_ms" only when some bar's
// is not its time times 1000.
TEST(MarketJson, CandleColumnsHoldEachObjectsNumbersByKey) {
  // Its time of -28800 times 1000 is not its date_ms, so this bar alone forces the date_ms column.
  // The prices cover a long fraction, an exponent, non-finite values and the smallest subnormal
  // double, 5e-324.
  const Candle odd{.time = -28800,
                   .date_ms = 1'700'000'000'000,
                   .open = 0.1 + 0.2,
                   .high = 1e21,
                   .low = std::nan(""),
                   .close = 2.675,
                   .volume = -std::numeric_limits<double>::infinity(),
                   .turnover = 5e-324};
  const CandlesResponse head{
      .thscode = "600519.SH", .timeframe = "1d", .adjust = "none", .source = "cache", .note = "说明"};
  const Candle day{.time = 1'700'000'000, .date_ms = 1'700'000'000'000, .close = 3};
  // One millisecond off its time times 1000, and listed after a bar that matches, so looking at
  // the first bar alone would drop the column.
  const Candle late{.time = 1'700'000'000, .date_ms = 1'700'000'000'001, .close = 3};
  // The largest int64 times 1000 does not fit in an int64, so the comparison with date_ms has to
  // cope with overflow and still count this bar as differing.
  const Candle huge{.time = std::numeric_limits<std::int64_t>::max(), .date_ms = 0};
  for (const auto& [bars, with_dates] :
       std::vector<std::pair<CandleList, bool>>{{{}, false},
                                                {{odd}, true},
                                                {{{.time = 1, .date_ms = 1000, .close = 3}, odd, {}}, true},
                                                {{{.time = 1, .date_ms = 1000, .close = 3}, day, {}}, false},
                                                {{day, late}, true},
                                                {{day, huge}, true}}) {
    const std::string text = serialize_candles_response_columns(head, bars);
    const auto columns = nlohmann::json::parse(text);
    const auto objects = nlohmann::json::parse(serialize_candles_response(head, bars));
    EXPECT_TRUE(text.starts_with(R"({"thscode":"600519.SH","timeframe":"1d","adjust":"none","source":"cache",)"
                                 R"("live_merged":false,"note":"说明","columns":{"time":[)"))
        << text;
    std::vector<std::string> keys{"time", "date_ms", "open", "high", "low", "close", "volume", "turnover"};
    if (!with_dates) keys.erase(keys.begin() + 1);
    // The count catches a date_ms column written when it should be absent, which the key loop
    // below would not notice.
    EXPECT_EQ(columns["columns"].size(), keys.size());
    // Each search starts where the previous key was found, so a column out of order is missed and
    // the test stops there.
    std::size_t at = 0;
    for (const auto& k : keys) {
      const auto found = text.find("\"" + k + "\":[", at);
      ASSERT_NE(found, std::string::npos) << k;
      at = found;
      ASSERT_EQ(columns["columns"][k].size(), bars.size()) << k;
      for (std::size_t i = 0; i < bars.size(); ++i) {
        // Comparing dumped text rather than values also tells 3 from 3.0, which are equal as JSON
        // numbers.
        EXPECT_EQ(columns["columns"][k][i].dump(), objects["candles"][i][k].dump()) << k << " " << i;
      }
    }
  }
}

TEST(MarketJson, ResponseAndSnapshotsReadBackExactly) {
  CandlesResponse r{.thscode = "600519.sh",
                    .timeframe = "1w",
                    .adjust = "forward",
                    .source = "demo",
                    .live_merged = true,
                    .note = std::nullopt,
                    .candles = {{.time = 1, .date_ms = 1000, .open = 1.0 / 3, .close = 2.675}}};
  const std::string text = serialize_candles_response(r);
  EXPECT_TRUE(text.starts_with(R"({"thscode":"600519.sh","timeframe":"1w","adjust":"forward","source":"demo",)"
                               R"("live_merged":true,"note":null,"candles":[{"time":1,)"))
      << text;
  const auto j = nlohmann::json::parse(text);
  // Exact equality is meant: the written digits must parse to the very same double, which a short
  // fixed number of decimals would not give for 1.0 / 3.
  EXPECT_EQ(j["candles"][0]["open"].get<double>(), 1.0 / 3);
  EXPECT_EQ(j["candles"][0]["close"].get<double>(), 2.675);

  r.note = "说明 \"引号\"\n";
  r.candles.clear();
  // An unescaped quote or newline inside the note would make the text invalid JSON, and the parse
  // would throw.
  EXPECT_EQ(nlohmann::json::parse(serialize_candles_response(r))["note"], "说明 \"引号\"\n");

  QuoteSnapshot with_ts{.thscode = "A.US",
                        .ticker = "A",
                        .last_price = 1.5,
                        .price_change_ratio_pct = std::nan(""),
                        .timestamp = 1'700'000'000'123};
  // Without a timestamp the key is still written, as null, unlike the demo key below, which is
  // left out.
  QuoteSnapshot without_ts{.thscode = "B.US", .ticker = "B"};
  EXPECT_EQ(serialize_snapshots({with_ts, without_ts}),
            R"([{"thscode":"A.US","ticker":"A","last_price":1.5,"price_change":0.0,)"
            R"("price_change_ratio_pct":null,"open_price":0.0,"high_price":0.0,)"
            R"("low_price":0.0,"prev_price":0.0,"volume":0.0,"turnover":0.0,)"
            R"("timestamp":1700000000123},{"thscode":"B.US","ticker":"B","last_price":0.0,)"
            R"("price_change":0.0,"price_change_ratio_pct":0.0,"open_price":0.0,)"
            R"("high_price":0.0,"low_price":0.0,"prev_price":0.0,"volume":0.0,)"
            R"("turnover":0.0,"timestamp":null}])");
  EXPECT_EQ(serialize_snapshots({}), "[]");
  // A made-up quote says so; a live one carries no such key.
  QuoteSnapshot demo{.thscode = "C.SH", .ticker = "C", .demo = true};
  EXPECT_EQ(nlohmann::json::parse(serialize_snapshots({demo}))[0]["demo"], true);
  EXPECT_FALSE(nlohmann::json::parse(serialize_snapshots({with_ts}))[0].contains("demo"));

  EXPECT_EQ(serialize_ticker_infos({{"00700.HK", "00700", "腾讯控股", "HKEX", "stock", "HKD"}}),
            R"([{"thscode":"00700.HK","ticker":"00700","name":"腾讯控股","exchange":"HKEX",)"
            R"("asset_type":"stock","currency":"HKD"}])");
}
