/*
 * Checks the instrument catalogue: how a search ranks and limits its matches, which writer owns a
 * row, and whether the search keeps up with the table. The main tool is a comparison of two
 * answers to the same query, one from search_instruments and one from the ranked LIKE scan run
 * directly on the table. The scan is the reference, so a change to the ranking has to reach both.
 * Changes are made through the store and behind its back, and each kind is followed by a search
 * that would expose stale data.
 */
#include <gtest/gtest.h>

#include "storage/storage_impl.hpp"
#include "storage/tests/temp_store.hpp"
#include "util/text.hpp"

using namespace quorvel;

namespace {

using Catalogue = quorvel::testing::TempStore;

// The exchange, asset type and currency are fixed, as the tests using this helper vary just code,
// ticker and name.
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
      info("600519.SH", "600519", "贵州茅台"),
      info("600036.SH", "600036", "招商银行"),
      info("AAPL.US", "AAPL", "Apple Inc."),
      info("000600.SZ", "000600", "建投能源"),
      info("MAOTAI.US", "MT", "茅台ADR"),
      info("ZZ.US", "ZZ", "茅台 is in the name"),
      info("ß.US", "ß", "strasse"),
      info("1600.HK", "1600", "天伦燃气"),
  };
  // All rows go into group "SH", whatever their market, and are still found: the group does not
  // narrow a search.
  EXPECT_EQ(*store_->upsert_instruments("SH", rows), rows.size());
  EXPECT_EQ(*store_->count_instruments(), 8);
  // For "600" the two tickers that start with it come first, then the two that merely contain it;
  // there 1600.HK precedes 000600.SZ, which has the longer ticker. For "茅台" the names that begin
  // with it beat 600519.SH, where it stands at the end. In "6%9" the percent sign works as a LIKE
  // wildcard and matches 600519. A limit of 0 is raised to 1.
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
  // Compares the whole record, so a field lost or swapped between writing and searching shows
  // here.
  EXPECT_EQ(store_->search_instruments("AAPL", 1)->front(), rows[2]);
}

TEST_F(Catalogue, LimitsAreClampedToAHundred) {
  std::vector<TickerInfo> many;
  // 150 rows that all match "T", more than the upper limit of 100, so the clamp and not the data
  // decides the count.
  for (int i = 0; i < 150; ++i) many.push_back(info("T" + std::to_string(i) + ".US", "T" + std::to_string(i), "n"));
  ASSERT_EQ(*store_->upsert_instruments("US", many), 150u);
  EXPECT_EQ(store_->search_instruments("T", 500)->size(), 100u);
  EXPECT_EQ(store_->search_instruments("T", 40)->size(), 40u);
}

TEST_F(Catalogue, TheLastWriterDecidesARowsGroupAndTime) {
  EXPECT_EQ(*store_->catalog_last_updated("SZ"), std::nullopt);
  EXPECT_EQ(*store_->upsert_instruments("SZ", {}), 0u);
  // One code appears twice: the answer counts the 3 records given, the table holds 2 rows, and the
  // later record's name wins.
  EXPECT_EQ(*store_->upsert_instruments("SZ", {info("000001.SZ", "000001", "old"), info("000002.SZ", "000002", "b"),
                                               info("000001.SZ", "000001", "平安银行")}),
            3u);
  EXPECT_EQ(*store_->count_instruments(), 2);
  EXPECT_EQ(store_->search_instruments("000001", 5)->front().name, "平安银行");
  // Rows written by one call share one timestamp, whatever their number.
  EXPECT_EQ(query("SELECT COUNT(DISTINCT updated_at) FROM instruments_catalog"), std::vector<std::string>{"1"});
  const auto sz = *store_->catalog_last_updated("SZ");
  ASSERT_TRUE(sz);

  // Writing the code under another group moves the row there instead of adding a second one. The
  // empty write that follows must neither clear the group nor touch its rows.
  ASSERT_TRUE(store_->upsert_instruments("ONLINE", {info("000001.SZ", "000001", "平安银行")}));
  ASSERT_TRUE(store_->upsert_instruments("ONLINE", {}));
  EXPECT_EQ(query("SELECT market_group FROM instruments_catalog WHERE thscode = '000001.SZ'"),
            std::vector<std::string>{"ONLINE"});
  // Equality is allowed because both writes can fall within one tick of the clock. The two stars
  // unwrap the Result and then the optional.
  EXPECT_GE(**store_->catalog_last_updated("ONLINE"), *sz);
  // After the move 000002.SZ is the one row left in "SZ", so the answer 5 shows that 000001.SZ no
  // longer counts for its old group.
  exec("UPDATE instruments_catalog SET updated_at = 5 WHERE thscode = '000002.SZ'");
  EXPECT_EQ(*store_->catalog_last_updated("SZ"), 5);
}

// The ranked LIKE query over the table, run on the store's own connection.
std::vector<TickerInfo> scanned(Storage& store, const std::string& query, std::size_t limit) {
  // Trimming, upper-casing and clamping happen here because scan_catalogue expects prepared input.
  // They must stay in step with what search_instruments does to its arguments, or the comparison
  // would report differences that are not in the ranking.
  const std::string q = trimmed(query);
  auto rows = StorageAccess::impl(store).locked(
      [&](sqlite3* db) { return scan_catalogue(db, q, unicode_upper(q), std::clamp<std::size_t>(limit, 1, 100)); });
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function with a
  // result cannot do. The fallback below then answers an empty list.
  EXPECT_TRUE(rows) << rows.error();
  return rows ? *rows : std::vector<TickerInfo>{};
}

// Joins all six fields into one line per row, so a comparison covers the full record and its
// order, and a failure prints readable text.
std::vector<std::string> described(const std::vector<TickerInfo>& l) {
  std::vector<std::string> out;
  for (const auto& t : l)
    out.push_back(t.thscode + "|" + t.ticker + "|" + t.name + "|" + t.exchange + "|" + t.asset_type + "|" + t.currency);
  return out;
}

// A catalogue shaped like the real one: A-share codes with Chinese names, HK codes, US
// tickers of every length, and names holding quotes, wildcards and letters beyond ASCII.
std::vector<TickerInfo> mixed_catalogue() {
  static const char* kWords[] = {"平安", "银行", "茅台", "贵州", "中国", "科技", "能源", "招商", "东方", "财富"};
  std::vector<TickerInfo> rows;
  for (int i = 0; i < 300; ++i) {
    char code[8];
    const char* market = i % 3 == 0 ? "SH" : i % 3 == 1 ? "SZ" : "BJ";
    // The remainder of i by 3 picks market and number range: i = 1 gives 000013.SZ, i = 2 gives
    // 830002.BJ and i = 3 gives 600021.SH. Six digits and the terminator fit the eight-byte
    // buffer.
    std::snprintf(code, sizeof code, "%06d", i % 3 == 0 ? 600000 + i * 7 : i % 3 == 1 ? i * 13 : 830000 + i);
    // The name joins two words, the first by the last digit of i and the second by its tens, with
    // "ETF" added when 7 divides i. So i = 14 gives 830014.BJ named 中国银行ETF.
    rows.push_back(TickerInfo{std::string(code) + "." + market, code,
                              std::string(kWords[i % 10]) + kWords[(i / 10) % 10] + (i % 7 ? "" : "ETF"), market,
                              "a-share", "CNY"});
  }
  // Rows at the edges of the ranking. "XY" has a code equal to the query but a longer ticker, and
  // its neighbours match by prefix only. Others have lower-case or accented tickers, or full-width
  // letters, where Unicode and ASCII upper-casing part ways.
  const TickerInfo extra[] = {
      {"00700.HK", "00700", "腾讯控股", "HKEX", "hk-stock", "HKD"},
      {"09988.HK", "09988", "阿里巴巴-SW", "HKEX", "hk-stock", "HKD"},
      {"A.US", "A", "Agilent Technologies", "NYSE", "us-stock", "USD"},
      {"AA.US", "AA", "Alcoa Corp", "NYSE", "us-stock", "USD"},
      {"AAL.US", "AAL", "American Airlines", "NASDAQ", "us-stock", "USD"},
      {"AAP.US", "AAP", "Advance Auto Parts", "NYSE", "us-stock", "USD"},
      {"AAPL.US", "AAPL", "Apple Inc.", "NASDAQ", "us-stock", "USD"},
      {"APLE.US", "APLE", "Apple Hospitality REIT", "NYSE", "us-stock", "USD"},
      {"BRK.B.US", "BRK.B", "Berkshire Hathaway (B)", "NYSE", "us-stock", "USD"},
      {"ORLY.US", "ORLY", "O'Reilly Automotive", "NASDAQ", "us-stock", "USD"},
      {"QTD.US", "QTD", "\"Quoted\" Corp", "NYSE", "us-stock", "USD"},
      {"STAR.US", "STAR", "Star*Fund (Class A)", "NYSE", "us-stock", "USD"},
      {"PCT.US", "PCT", "100% Cotton Co", "NYSE", "us-stock", "USD"},
      {"BTC_USDT", "btc_usdt", "Bitcoin / Tether", "OKX", "crypto", "USDT"},
      {"NSRGY.US", "NSRGY", "Nestlé S.A.", "OTC", "us-stock", "USD"},
      {"ÜBR.US", "Übr", "über tech", "NYSE", "us-stock", "USD"},
      {"SS.US", "SS", "ß strasse", "NYSE", "us-stock", "USD"},
      {"FW.US", "ＦＷ", "ＡＢＣ全角", "NYSE", "us-stock", "USD"},
      {"mt.us", "mt", "茅台ADR", "NYSE", "us-stock", "USD"},
      {"XY", "XYZW", "code equal to the query", "OTC", "us-stock", "USD"},
      {"XYA.US", "XYA", "shorter ticker, prefix only", "NYSE", "us-stock", "USD"},
      {"XYB.US", "XYB", "xy at the start of the name", "NYSE", "us-stock", "USD"},
  };
  rows.insert(rows.end(), std::begin(extra), std::end(extra));
  return rows;
}

TEST_F(Catalogue, SearchAnswersTheRowsAndOrderOfTheRankedScan) {
  ASSERT_TRUE(store_->upsert_instruments("SH", mixed_catalogue()));
  const char* queries[] = {
      // codes, whole and in part, any case
      "6",
      "60",
      "600",
      "600007",
      "600007.sh",
      "600007.SH",
      ".SH",
      "sh",
      "0",
      "00",
      "13",
      "830",
      "00700",
      "700.hk",
      // Chinese names, one, two and more characters
      "茅",
      "茅台",
      "贵州茅台",
      "银行",
      "平安银行",
      "ETF",
      "etf",
      "腾讯",
      "-SW",
      // US tickers and names in mixed case
      "a",
      "A",
      "aa",
      "Aa",
      "aap",
      "AAPL",
      "aApL",
      "apple",
      "Apple Inc.",
      "inc",
      "brk.b",
      "BRK",
      "mt",
      "MT",
      "xy",
      // quotes, FTS and LIKE syntax, taken as plain text
      "\"",
      "'",
      "o'reilly",
      "\"quoted\"",
      "*",
      "star*",
      "(",
      ")",
      "(class a)",
      "%",
      "100%",
      "_",
      "btc_",
      "6%9",
      "a_p",
      "%%",
      "\\",
      "\\%",
      // letters beyond ASCII and full-width forms
      "é",
      "É",
      "nestlé",
      "NESTLÉ",
      "ü",
      "Ü",
      "übr",
      "ß",
      "ss",
      "ＦＷ",
      "ｆｗ",
      "ＡＢＣ",
      // blanks around, inside, and queries nothing matches
      " 600007 ",
      "\u3000茅台",
      "s a",
      "zzz",
      "茅台茅台茅台",
  };
  // The small limits matter as much as the large ones: with 1 or 5 the answer is right only if the
  // rows are ranked before the list is cut.
  for (const char* query : queries)
    for (std::size_t limit : {std::size_t{1}, std::size_t{5}, std::size_t{40}, std::size_t{100}}) {
      auto got = store_->search_instruments(query, limit);
      ASSERT_TRUE(got) << got.error();
      EXPECT_EQ(described(*got), described(scanned(*store_, query, limit))) << query << " limit " << limit;
    }
}

TEST_F(Catalogue, SearchFollowsEveryChangeToTheTable) {
  // ASSERT inside the lambda leaves just the lambda, so the test goes on with its later steps
  // after a failure here.
  const auto same = [&](const std::string& query) {
    auto got = store_->search_instruments(query, 40);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(described(*got), described(scanned(*store_, query, 40))) << query;
  };
  ASSERT_TRUE(store_->upsert_instruments("SH", mixed_catalogue()));
  // Searching before the first change lets an in-memory copy come into being. Without it the later
  // checks could pass on a first load and never meet a stale copy.
  same("茅台");
  // A new row and a replaced one, through the store.
  ASSERT_TRUE(
      store_->upsert_instruments("ONLINE", {info("MTAI.US", "MTAI", "茅台 new"), info("mt.us", "mt", "renamed")}));
  // The new row's name starts with 茅台, while mt.us, whose name did so before, has been renamed and
  // must drop out.
  EXPECT_EQ(codes(*store_->search_instruments("茅台", 40)).front(), "MTAI.US");
  same("茅台");
  same("renamed");
  // A code twice in one list ends with its last values; a replaced ticker moves the row.
  ASSERT_TRUE(store_->upsert_instruments("ONLINE", {info("AAPL.US", "AAPL", "first"), info("NEW.US", "NEWCO", "x"),
                                                    info("AAPL.US", "AAPLE", "Apple again")}));
  for (const char* query : {"aapl", "apple", "first", "new", "a", "6"}) same(query);
  // A write that fails leaves the search as the table is.
  exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON instruments_catalog WHEN NEW.thscode = 'BAD' BEGIN SELECT RAISE(ABORT, 'refused'); END");
  same("茅台");
  // GOOD.US comes before the refused row, so it may already be inserted when the trigger aborts.
  // It must vanish from the table with the rollback and must not linger in the search either.
  EXPECT_FALSE(store_->upsert_instruments("ONLINE", {info("GOOD.US", "GOOD", "茅台 good"), info("BAD", "BAD", "b")}));
  same("茅台");
  EXPECT_TRUE(store_->search_instruments("good", 40)->empty());
  exec("DROP TRIGGER refuse");
  // Many small writes, then one large one.
  for (int i = 0; i < 40; ++i) {
    std::vector<TickerInfo> batch;
    for (int j = 0; j < 30; ++j) {
      const std::string n = std::to_string(i * 30 + j);
      batch.push_back(info("W" + n + ".US", "W" + n, "写入" + n));
    }
    ASSERT_TRUE(store_->upsert_instruments("ONLINE", batch));
    // Searches at i = 0, 8, 16, 24 and 32 only, so between two checks eight writes of 30 rows pile
    // up and have to be taken in together.
    if (i % 8 == 0) same("W1");
  }
  // "写入119" matches W119 and also W1190 to W1199, rows from an early batch and from the last one.
  for (const char* query : {"w1", "写入", "写入119", "6", "茅台"}) same(query);
  std::vector<TickerInfo> large;
  for (int i = 0; i < 2000; ++i)
    large.push_back(info("L" + std::to_string(i) + ".SZ", std::to_string(i), "大批" + std::to_string(i)));
  // 2000 rows in a single call, more than the 1200 that the small batches added together.
  ASSERT_TRUE(store_->upsert_instruments("SZ", large));
  for (const char* query : {"l1", "大批", "1", "w1"}) same(query);
  // Rows inserted, changed and deleted by another connection.
  exec("INSERT INTO instruments_catalog VALUES ('X.US', 'X', '茅台 planted', 'NYSE', 'us-stock', 'USD', 'US', 1)");
  // The store's own count of catalogue writes does not move for a change made elsewhere, so the
  // search has to notice it in another way.
  same("茅台");
  exec("UPDATE instruments_catalog SET name = 'gone' WHERE thscode = 'MTAI.US'");
  same("茅台");
  same("gone");
  exec("DELETE FROM instruments_catalog WHERE name LIKE '%茅台%'");
  EXPECT_TRUE(store_->search_instruments("茅台", 40)->empty());
  // A database written before this run: the first search reads it as it stands.
  exec("INSERT INTO instruments_catalog VALUES ('Y.US', 'Y', '茅台 before', 'NYSE', 'us-stock', 'USD', 'US', 1)");
  reopen();
  // The delete above removed the other 茅台 rows, so the planted row is the one expected match, and
  // a freshly opened store must find it without any write of its own.
  EXPECT_EQ(codes(*store_->search_instruments("茅台", 40)), std::vector<std::string>{"Y.US"});
  exec("DELETE FROM instruments_catalog");
  EXPECT_TRUE(store_->search_instruments("a", 40)->empty());
}

}  // namespace
