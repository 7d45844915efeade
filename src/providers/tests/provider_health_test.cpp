/*
 * Checks how the registry counts failures per provider and market, turns them into cool-downs and
 * lists them as rows. It takes its clock as a function, so tests advance g_now instead of
 * sleeping. Each test builds its own registry, so counts do not carry over, but the clock is
 * shared.
 */
#include "providers/provider_health.hpp"

#include <limits>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace std::chrono_literals;

namespace {
// Moved forward by the cool-down test and not set back, so a test has to reckon from the present
// value.
std::chrono::steady_clock::time_point g_now{std::chrono::hours(1000)};
std::chrono::steady_clock::time_point fake_now() { return g_now; }

// The result refers into `rows`; a caller that passes a temporary must use or copy it within the
// same statement.
const ProviderHealthStatus& row(const std::vector<ProviderHealthStatus>& rows, const std::string& key) {
  for (const auto& r : rows)
    if (r.provider == key) return r;
  throw std::runtime_error("no row " + key);
}
}  // namespace

TEST(ProviderHealth, FreshRegistryListsTheEightFixedRows) {
  ProviderHealth h(fake_now);
  const auto rows = h.snapshot();
  ASSERT_EQ(rows.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(rows[i].provider, kFixedHealthProviders[i]);
    EXPECT_TRUE(rows[i].available);
    EXPECT_EQ(rows[i].consecutive_failures, 0u);
    EXPECT_FALSE(rows[i].last_latency_ms);
  }
  EXPECT_EQ(serialize_health({rows[0]}), R"([{"provider":"tickflow","available":true,"consecutive_failures":0,)"
                                         R"("cooldown_remaining_secs":0,"last_latency_ms":null,"last_error":null}])");
}

TEST(ProviderHealth, CooldownsGrowWithConsecutiveFailures) {
  ProviderHealth h(fake_now);
  struct Step {
    std::uint32_t failures;
    bool available;
    std::uint64_t secs;
  } steps[] = {{1, true, 0}, {2, false, 60}, {3, false, 60}, {4, false, 180}, {5, false, 180}};
  for (const auto& s : steps) {
    h.record_failure("tencent", {}, "timeout: x");
    const auto r = row(h.snapshot(), "tencent");
    EXPECT_EQ(r.consecutive_failures, s.failures);
    EXPECT_EQ(r.available, s.available);
    EXPECT_EQ(r.cooldown_remaining_secs, s.secs);
    EXPECT_EQ(r.last_error, "timeout: x");
  }
  g_now += 179s + 600ms;
  EXPECT_EQ(row(h.snapshot(), "tencent").cooldown_remaining_secs, 1u);  // 0.4 s left shows 1
  g_now += 1s;
  EXPECT_TRUE(h.is_available("tencent"));
  // The end of a cool-down makes the provider available again but does not clear its count.
  EXPECT_EQ(row(h.snapshot(), "tencent").consecutive_failures, 5u);
}

TEST(ProviderHealth, ScopedAndPlainKeysBlockAndClearApart) {
  ProviderHealth h(fake_now);
  h.record_failure("yahoo", "us", "e");
  h.record_failure("yahoo", "us", "e");
  EXPECT_FALSE(h.is_available("yahoo", "us"));
  EXPECT_TRUE(h.is_available("yahoo", "hk"));
  EXPECT_TRUE(h.is_available("yahoo"));
  h.record_failure("yahoo", {}, "e");
  h.record_failure("yahoo", {}, "e");
  // No failure was recorded for "hk"; the plain key's cool-down blocks every market of the
  // provider.
  EXPECT_FALSE(h.is_available("yahoo", "hk"));

  // A scoped success leaves a cooling plain entry's failures alone...
  h.record_success("yahoo", "hk", 42);
  EXPECT_EQ(row(h.snapshot(), "yahoo").consecutive_failures, 2u);
  // The latency of the scoped success shows in the plain row even though its failures stay.
  EXPECT_EQ(row(h.snapshot(), "yahoo").last_latency_ms, 42u);
  // ...but clears a single failure without cool-down.
  h.record_failure("tickflow", {}, "e");
  h.record_success("tickflow", "cn", 7);
  EXPECT_EQ(row(h.snapshot(), "tickflow").consecutive_failures, 0u);
  EXPECT_FALSE(row(h.snapshot(), "tickflow").last_error);

  // Resetting the plain key keeps scoped keys.
  h.record_failure("fuyao", {}, "e");
  h.record_failure("fuyao", "cn", "e");
  h.record_failure("fuyao", "cn", "e");
  h.reset_provider("fuyao");
  const auto rows = h.snapshot();
  EXPECT_EQ(row(rows, "fuyao").consecutive_failures, 0u);
  EXPECT_EQ(row(rows, "fuyao:cn").consecutive_failures, 2u);
  EXPECT_FALSE(h.is_available("fuyao", "cn"));
  // Extra rows follow the fixed eight.
  for (std::size_t i = 8; i < rows.size(); ++i) EXPECT_NE(rows[i].provider.find(':'), std::string::npos);
  // Unlike reset_provider, this also drops the scoped rows, leaving the fixed eight.
  h.reset_all();
  EXPECT_EQ(h.snapshot().size(), 8u);
}

TEST(ProviderHealth, FailureCountSaturates) {
  // The registry's own counting, started one below the maximum (2^32 calls otherwise).
  constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
  HealthEntry e;
  // The first pass reaches the maximum; in the next two a plain increment would wrap to 0 and end
  // the cool-down.
  e.consecutive_failures = kMax - 1;
  for (int i = 0; i < 3; ++i) {
    count_failure(e, g_now, "e");
    EXPECT_EQ(e.consecutive_failures, kMax);
    const auto view = health_entry_view(g_now, "x", &e);
    EXPECT_EQ(view.consecutive_failures, kMax);
    EXPECT_FALSE(view.available);
    EXPECT_EQ(view.cooldown_remaining_secs, HEALTH_COOLDOWN_LONG_SECS);
  }
  // The same counting through the registry, from zero: three failures read as 3.
  ProviderHealth h(fake_now);
  for (int i = 0; i < 3; ++i) h.record_failure("okx", {}, "e");
  EXPECT_EQ(row(h.snapshot(), "okx").consecutive_failures, 3u);
}
