#include <gtest/gtest.h>

#include "storage/tests/temp_store.hpp"

using namespace quorvel;

namespace {

using Catalogue = quorvel::testing::TempStore;

TickerInfo info(std::string code, std::string ticker, std::string name) {
  return TickerInfo{std::move(code), std::move(ticker), std::move(name), "X", "stock", "CNY"};
}

std::vector<std::string> codes(const std::vector<TickerInfo>& l) {
  std::vector<std::string> out;
  for (const auto& t : l) out.push_back(t.thscode);
  return out;
}

TEST_F(Catalogue, SearchRanksExactThenPrefixThenNamePrefixThenTheRest) {
  EXPECT_TRUE(store_->search_instruments("600", 40)->empty());
  const std::vector<TickerInfo> rows = {
      info("600519.SH", "600519", "贵州茅台"), info("600036.SH", "600036", "招商银行"),
      info("AAPL.US", "AAPL", "Apple Inc."), info("000600.SZ", "000600", "建投能源"),
      info("MAOTAI.US", "MT", "茅台ADR"),    info("ZZ.US", "ZZ", "茅台 is in the name"),
      info("ß.US", "ß", "strasse"),          info("1600.HK", "1600", "天伦燃气"),
  };
  EXPECT_EQ(*store_->upsert_instruments("SH", rows), rows.size());
  EXPECT_EQ(*store_->count_instruments(), 8);
  struct Case {
    std::string query;
    std::size_t limit;
    std::vector<std::string> codes;
  } cases[] = {
      {"600", 40, {"600036.SH", "600519.SH", "1600.HK", "000600.SZ"}},
      {"600519", 40, {"600519.SH"}},
      {" 600519.sh\u3000", 40, {"600519.SH"}},
      {"aapl", 40, {"AAPL.US"}},
      {"茅台", 40, {"MAOTAI.US", "ZZ.US", "600519.SH"}},
      {"6%9", 40, {"600519.SH"}},
      {"600", 0, {"600036.SH"}},
      {"600", 2, {"600036.SH", "600519.SH"}},
      {"ß", 40, {}},  // upper-cased to "SS", which SQLite's ASCII-only UPPER never meets
      {"   ", 40, {}},
  };
  for (const auto& c : cases) {
    auto r = store_->search_instruments(c.query, c.limit);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(codes(*r), c.codes) << c.query;
  }
  EXPECT_EQ(store_->search_instruments("AAPL", 1)->front(), rows[2]);
}

TEST_F(Catalogue, LimitsAreClampedToAHundred) {
  std::vector<TickerInfo> many;
  for (int i = 0; i < 150; ++i) many.push_back(info("T" + std::to_string(i) + ".US", "T" + std::to_string(i), "n"));
  ASSERT_EQ(*store_->upsert_instruments("US", many), 150u);
  EXPECT_EQ(store_->search_instruments("T", 500)->size(), 100u);
  EXPECT_EQ(store_->search_instruments("T", 40)->size(), 40u);
}

TEST_F(Catalogue, TheLastWriterDecidesARowsGroupAndTime) {
  EXPECT_EQ(*store_->catalog_last_updated("SZ"), std::nullopt);
  EXPECT_EQ(*store_->upsert_instruments("SZ", {}), 0u);
  EXPECT_EQ(*store_->upsert_instruments(
                "SZ", {info("000001.SZ", "000001", "old"), info("000002.SZ", "000002", "b"),
                       info("000001.SZ", "000001", "平安银行")}),
            3u);
  EXPECT_EQ(*store_->count_instruments(), 2);
  EXPECT_EQ(store_->search_instruments("000001", 5)->front().name, "平安银行");
  EXPECT_EQ(query("SELECT COUNT(DISTINCT updated_at) FROM instruments_catalog"), std::vector<std::string>{"1"});
  const auto sz = *store_->catalog_last_updated("SZ");
  ASSERT_TRUE(sz);

  ASSERT_TRUE(store_->upsert_instruments("ONLINE", {info("000001.SZ", "000001", "平安银行")}));
  ASSERT_TRUE(store_->upsert_instruments("ONLINE", {}));
  EXPECT_EQ(query("SELECT market_group FROM instruments_catalog WHERE thscode = '000001.SZ'"),
            std::vector<std::string>{"ONLINE"});
  EXPECT_GE(**store_->catalog_last_updated("ONLINE"), *sz);
  exec("UPDATE instruments_catalog SET updated_at = 5 WHERE thscode = '000002.SZ'");
  EXPECT_EQ(*store_->catalog_last_updated("SZ"), 5);
}

}  // namespace
