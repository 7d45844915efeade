#pragma once
// Consecutive failures, cool-downs and latencies per provider (optionally per scope).

#include <chrono>
#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorvel {

inline constexpr std::uint64_t HEALTH_COOLDOWN_SHORT_SECS = 60;
inline constexpr std::uint64_t HEALTH_COOLDOWN_LONG_SECS = 180;
inline constexpr std::string_view kFixedHealthProviders[] = {"tickflow",       "tencent", "yahoo", "fuyao",
                                                             "sina_cn_minute", "binance", "okx",   "sina_global"};

struct HealthEntry {
  using Instant = std::chrono::steady_clock::time_point;
  std::uint32_t consecutive_failures = 0;
  std::optional<Instant> cooldown_until;
  std::optional<std::uint64_t> last_latency_ms;
  std::optional<std::string> last_error;
};

struct ProviderHealthStatus {
  std::string provider;
  bool available = true;
  std::uint32_t consecutive_failures = 0;
  std::uint64_t cooldown_remaining_secs = 0;
  std::optional<std::uint64_t> last_latency_ms;
  std::optional<std::string> last_error;

  bool operator==(const ProviderHealthStatus&) const = default;
};

// One more failure at `now`: the count stops at its maximum; two or more cool down.
void count_failure(HealthEntry& e, HealthEntry::Instant now, std::string error_text);

ProviderHealthStatus health_entry_view(HealthEntry::Instant now, const std::string& key, const HealthEntry* entry);
std::string health_key(std::string_view provider, std::optional<std::string_view> scope);

class ProviderHealth {
public:
  using Clock = std::chrono::steady_clock;
  using ClockFn = Clock::time_point (*)();

  explicit ProviderHealth(ClockFn now = &Clock::now) : now_(now) {}

  bool is_available(std::string_view provider, std::optional<std::string_view> scope = {}) const;
  void record_failure(std::string_view provider, std::optional<std::string_view> scope, std::string error_text);
  void record_success(std::string_view provider, std::optional<std::string_view> scope, std::uint64_t latency_ms);
  void reset_provider(std::string_view key);
  void reset_all();
  std::vector<ProviderHealthStatus> snapshot() const;

private:
  ClockFn now_;
  mutable std::shared_mutex mu_;
  std::unordered_map<std::string, HealthEntry> map_;
};

// Whole milliseconds elapsed since `start` on the monotonic clock.
std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point start);

std::string serialize_health(const std::vector<ProviderHealthStatus>& rows);

}  // namespace quorvel
