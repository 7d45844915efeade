// The in-memory catalogue's freshness and its flattened copy.
#include <gtest/gtest.h>

#include "providers/tickflow/tickflow_catalog.hpp"

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

// The same text serves as code and ticker; the freshness tests only need a list that is not empty.
std::vector<TickerInfo> one(const char* code) { return {TickerInfo{code, code, "", "", "", ""}}; }

}  // namespace

TEST(TickFlowCatalog, WhichExchangesNeedALoad) {
  const MonotonicInstant now = MonotonicInstant{} + 1000h;
  TickFlowCatalog c;
  EXPECT_EQ(catalog_exchanges_needing_load(c, now), (std::vector<std::string>{"SH", "SZ", "BJ", "HK", "US"}));

  c.instruments["SH"] = one("600519.SH");
  // The age of 86,399.999 s is cut to whole seconds and stays below 86,400, so SH is still fresh.
  c.loaded_at["SH"] = now - 86'399s - 999ms;  // 86,399 whole seconds
  c.instruments["SZ"] = one("000001.SZ");
  c.loaded_at["SZ"] = now - 86'400s;
  // Loaded just now but empty, so it needs a load all the same.
  c.instruments["BJ"] = {};
  c.loaded_at["BJ"] = now;
  c.instruments["HK"] = one("00700.HK");  // no load time
  c.instruments["US"] = one("AAPL.US");
  c.loaded_at["US"] = now + 5s;  // later than now: 0 s elapsed
  // SZ has reached exactly 86,400 s, which is already stale.
  EXPECT_EQ(catalog_exchanges_needing_load(c, now), (std::vector<std::string>{"SZ", "BJ", "HK"}));
}

TEST(TickFlowCatalog, FlattenedInExchangeOrder) {
  TickFlowCatalog c;
  c.instruments["US"] = one("AAPL.US");
  c.instruments["SH"] = {TickerInfo{"600519.SH"}, TickerInfo{"600036.SH"}};
  // Not one of the five exchanges, so its row is missing from the flattened list.
  c.instruments["ONLINE"] = one("X.US");
  const auto all = flatten_catalog_instruments(c);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].thscode, "600519.SH");
  EXPECT_EQ(all[1].thscode, "600036.SH");
  EXPECT_EQ(all[2].thscode, "AAPL.US");

  SharedCatalog shared;
  // The copy goes in under write, and read passes back what its function returns.
  shared.write([&](TickFlowCatalog& m) { m = c; });
  EXPECT_EQ(shared.read([](const TickFlowCatalog& m) { return flatten_catalog_instruments(m).size(); }), 3u);
}
