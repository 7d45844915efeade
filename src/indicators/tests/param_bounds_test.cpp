// The parameters the page describes (frontend/src/indicators/indicatorParams.json) against
// the kinds: the same bounds, the same defaults, and values past a bound clamped to it (the
// compute_indicators command clamps each request so).

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "indicators/indicator_engine.hpp"
#include "indicators/indicator_json.hpp"
#include "indicators/kind_registry.hpp"
#include "indicators/param_bounds.hpp"
#include "indicators/tests/kind_test_support.hpp"
#include "testing/fixture_file.hpp"

using namespace quorvel;
using namespace quorvel::indicators;
using namespace quorvel::indicators::testing;

namespace {

const nlohmann::json& described() {
  static const nlohmann::json j = nlohmann::json::parse(
      quorvel::testing::read_fixture_file(QUORVEL_SOURCE_DIR "/frontend/src/indicators/indicatorParams.json"));
  return j;
}

// The kind's series as the answer writes them.
std::string answer_of(const std::string& kind, IndicatorParams params) {
  const std::vector<IndicatorRequest> r{{"id", kind, "main", std::move(params)}};
  return write_indicator_results(run_indicator_requests(fixture(), r, kUp, kDown));
}

IndicatorParams params_of(const nlohmann::json& j) {
  IndicatorParams p;
  for (const auto& [k, v] : j.items()) p.emplace(k, v.get<double>());
  return p;
}

TEST(ParamBounds, EqualThePagesBounds) {
  const auto& page = described().at("bounds");
  std::set<std::string> keys;
  for (const auto& b : param_bounds()) {
    const std::string key(b.key);
    keys.insert(key);
    ASSERT_TRUE(page.contains(key)) << key;
    EXPECT_EQ(page.at(key).at("min").get<double>(), b.min) << key;
    EXPECT_EQ(page.at(key).at("max").get<double>(), b.max) << key;
    EXPECT_EQ(page.at(key).at("whole").get<bool>(), b.whole) << key;
  }
  EXPECT_EQ(keys.size(), page.size());
}

// Every kind computes with no parameters what it computes with the page's defaults (MA and
// EMA draw only the lines whose keys are given).
TEST(ParamBounds, KindsDefaultToThePagesDefaults) {
  const auto& defaults = described().at("defaults");
  int compared = 0;
  for (const auto& k : indicator_kinds()) {
    const std::string kind(k.name);
    ASSERT_TRUE(defaults.contains(kind)) << kind;
    if (kind == "MA" || kind == "EMA") continue;
    const IndicatorParams given = params_of(defaults.at(kind));
    EXPECT_TRUE(within_bounds(given)) << kind;
    EXPECT_EQ(answer_of(kind, {}), answer_of(kind, given)) << kind;
    ++compared;
  }
  EXPECT_EQ(compared, 52);
}

TEST(ParamBounds, ValuesPastABoundAreClampedToIt) {
  const struct {
    std::string kind;
    IndicatorParams asked, runs_as;
  } cases[] = {
      {"WMA", {{"period", 10'000}}, {{"period", 500}}},
      {"WMA", {{"period", 1e30}}, {{"period", 500}}},
      {"WMA", {{"period", -4}}, {{"period", 1}}},
      {"BOLL", {{"period", 20}, {"mult", 1e9}}, {{"period", 20}, {"mult", 20}}},
      {"ALMA", {{"window", 1}, {"offset", 3}, {"sigma", 0}}, {{"window", 2}, {"offset", 1}, {"sigma", 0.5}}},
      {"MA", {{"p1", 5}, {"p4", 1e30}}, {{"p1", 5}, {"p4", 500}}},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(within_bounds(c.asked)) << c.kind;
    EXPECT_TRUE(within_bounds(c.runs_as)) << c.kind;
    IndicatorParams clamped = c.asked;
    clamp_to_bounds(clamped);
    EXPECT_EQ(clamped, c.runs_as) << c.kind;
    EXPECT_EQ(answer_of(c.kind, clamped), answer_of(c.kind, c.runs_as)) << c.kind;
  }
  // NaN and keys without bounds reach the kinds unchanged.
  IndicatorParams p = {{"period", std::nan("")}, {"unbounded", 1e30}};
  EXPECT_TRUE(within_bounds(p));
  clamp_to_bounds(p);
  EXPECT_TRUE(std::isnan(p.at("period")));
  EXPECT_EQ(p.at("unbounded"), 1e30);
}

}  // namespace
