// Ranking, merging and the built-in lists of ticker search.
#include <gtest/gtest.h>

#include "market_data/router/ticker_lists.hpp"

using namespace quorvel;

namespace {

// A row built without a name can match by code or ticker only. Exchange, asset type and currency
// stay blank because the ranking reads none of them.
TickerInfo row(std::string code, std::string ticker, std::string name = "") {
  return {std::move(code), std::move(ticker), std::move(name), "", "", ""};
}

// Comparing the codes in sequence checks which rows were selected and how they were ordered in one
// assertion.
std::vector<std::string> codes(const std::vector<TickerInfo>& list) {
  std::vector<std::string> out;
  for (const auto& t : list) out.push_back(t.thscode);
  return out;
}

TEST(TickerLists, RankingTable) {
  const std::vector<TickerInfo> list{
      row("7000.HK", "7000"),
      row("00700.HK", "00700", "腾讯控股"),
      row("AAPL.US", "AAPL", "Apple Inc."),
      row("AAP.US", "AAP", "Advance"),
      row("APLE.US", "APLE", "Apple Hospitality"),
      row("XAAPL.US", "XAAPL"),
      row("000001.SZ", "000001", "平安银行"),
      row("600000.SH", "600000", "浦发银行"),
      row("B.US", "B", "apple"),
  };
  struct Case {
    const char* query;
    std::vector<std::string> expected;
  } cases[] = {
      {"700", {"00700.HK", "7000.HK"}},                // rank 1 (digits without zeros) before rank 2
      {" aapl ", {"AAPL.US", "XAAPL.US"}},             // exact, then contains
      {"AAP", {"AAP.US", "AAPL.US", "XAAPL.US"}},      // exact, prefix, contains
      {"apple", {"B.US", "AAPL.US", "APLE.US"}},       // name equal (3), then name prefix by ticker length
      {"000", {"000001.SZ", "7000.HK", "600000.SH"}},  // zeros only: no rank 1; prefix, then contains
      {"银行", {"000001.SZ", "600000.SH"}},            // name contains; ties by ticker length then code
      {"nothing", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(codes(filter_tickers_by_query(list, c.query, 40)), c.expected) << c.query;
  // Three rows match "AAP", so a limit of 2 drops XAAPL.US, which has the worst rank as a mere
  // contains match.
  EXPECT_EQ(filter_tickers_by_query(list, "AAP", 2).size(), 2u);
  EXPECT_TRUE(filter_tickers_by_query(list, "AAP", 0).empty());
}

TEST(TickerLists, MergeKeepsTheFirstOfEachExactCode) {
  std::vector<TickerInfo> target{row("600519.SH", "600519")};
  merge_search_results(
      target, {row("600519.SH", "x"), row("AAPL.US", "AAPL"), row("AAPL.US", "again"), row("600519.sh", "lower")});
  // The second AAPL.US is dropped although the target did not hold it at the start: codes added
  // during the merge count as seen too. 600519.sh stays because case makes it a different code.
  EXPECT_EQ(codes(target), (std::vector<std::string>{"600519.SH", "AAPL.US", "600519.sh"}));
  EXPECT_EQ(target[1].ticker, "AAPL");
}

TEST(TickerLists, ExchangeForCode) {
  // A given exchange wins over the suffix, so "Nasdaq" comes back as NASDAQ. "SZ" is too short to
  // hold a three-character suffix and yields an empty text.
  struct Case {
    std::optional<std::string> exchange;
    const char* code;
    const char* expected;
  } cases[] = {
      {std::nullopt, "430047.BJ", "BSE"}, {"sh", "600519.SH", "SSE"},    {"Nasdaq", "AAPL.US", "NASDAQ"},
      {std::nullopt, "AAPL.US", ""},      {"szse", "000001.SZ", "SZSE"}, {std::nullopt, "SZ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(exchange_for_code(c.exchange, c.code), c.expected) << c.code;
}

TEST(TickerLists, BuiltInLists) {
  EXPECT_EQ(codes(builtin_cn_tickers(" 茅台 ")), (std::vector<std::string>{"600519.SH"}));
  EXPECT_EQ(builtin_cn_tickers("").size(), 15u);
  // The name holds "ETF" in capitals, so this match needs both sides lower-cased.
  EXPECT_EQ(builtin_cn_tickers("etf").front().asset_type, "fund-etf");
  EXPECT_EQ(builtin_cn_tickers("600519").front().currency, "CNY");
  const auto& fallback = fallback_ticker_catalogue();
  ASSERT_EQ(fallback.size(), 10u);
  // The same fund, 510300.SH, is typed "fund-etf" in the built-in A-share list; the two tables are
  // independent.
  EXPECT_EQ(fallback[3].asset_type, "etf");
  EXPECT_EQ(fallback[6].thscode, "AAPL.US");
  // "Ä" starts with a byte outside the caseless range, so this text takes the ICU path; ASCII
  // folding would leave it unchanged.
  EXPECT_EQ(unicode_lower("ÄPFEL Straße"), "äpfel straße");
}

}  // namespace
