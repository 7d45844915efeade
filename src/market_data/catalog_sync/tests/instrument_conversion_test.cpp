// TickFlow instrument rows as catalogue entries.
#include <gtest/gtest.h>

#include "market_data/catalog_sync/instrument_conversion.hpp"

using namespace quorvel;

TEST(InstrumentConversion, ExchangeLabelCurrencyAndAssetType) {
  // The first three columns are the input and the last three the expected result. Pairs where
  // exchange and group disagree show which of them decides.
  const struct {
    const char* row_exchange;
    const char* group;
    const char* type;
    const char* exchange;
    const char* currency;
    const char* asset;
  } cases[] = {
      {"", "HK", "stock", "HKEX", "HKD", "hk-stock"},
      {"", "HK", "Index ETF", "HKEX", "HKD", "etf"},
      {"HK", "HK", "CBBC", "HKEX", "HKD", "bond"},
      {"SZ", "SH", "stock", "SZSE", "CNY", "a-share"},  // the row's own exchange wins
      {"SH", "SH", "ETF", "SSE", "CNY", "etf"},
      {"SH", "SH", "INDEX", "SSE", "CNY", "index"},
      {"SH", "SH", "Convertible Bond", "SSE", "CNY", "bond"},
      {"BJ", "BJ", "", "BSE", "CNY", "a-share"},
      {"US", "US", "Stock", "US", "USD", "us-stock"},
      // US venues are US rows (they were OTHER, CNY and a-share).
      {"NASDAQ", "US", "stock", "US", "USD", "us-stock"},
      {"NYSE", "US", "stock", "US", "USD", "us-stock"},
      {"AMEX", "US", "stock", "US", "USD", "us-stock"},
      {"NYSE ARCA", "US", "ETF", "US", "USD", "etf"},
      {"nasdaq", "SH", "stock", "US", "USD", "us-stock"},
      {"LSE", "US", "stock", "US", "USD", "us-stock"},
      // Outside the US list an unknown venue stays unknown.
      {"XSHG", "SH", "stock", "OTHER", "CNY", "a-share"},
      {"sh", "SH", "stock", "OTHER", "CNY", "a-share"},
  };
  for (const auto& c : cases) {
    // Symbol, code and name are the same in every case, so only exchange, group and type can
    // change the result. The spaces around code and name would vanish if the conversion trimmed
    // them.
    const RawInstrument row{"X.Y", c.row_exchange, " X ", " 名称 ", c.type};
    const TickerInfo t = ticker_info_from_instrument(row, c.group);
    // Names the failing row of the table, for example "SZ/SH/stock"; without it a failure would
    // not say which case it was.
    const std::string what = std::string(c.row_exchange) + "/" + c.group + "/" + c.type;
    EXPECT_EQ(t.exchange, c.exchange) << what;
    EXPECT_EQ(t.currency, c.currency) << what;
    EXPECT_EQ(t.asset_type, c.asset) << what;
    EXPECT_EQ(t.thscode, "X.Y");
    EXPECT_EQ(t.ticker, " X ");  // nothing trimmed
    EXPECT_EQ(t.name, " 名称 ");
  }
  // Labels are looked up by catalogue code only, so a label passed back in, such as "SSE", is not
  // recognised, and neither is a lower-case code.
  EXPECT_EQ(market_exchange_label("SSE"), "OTHER");
  EXPECT_EQ(market_exchange_label("sh"), "OTHER");
  EXPECT_EQ(market_exchange_label(""), "OTHER");
}
