#include "providers/provider_health.hpp"

#include <algorithm>
#include <limits>
#include <mutex>

#include "json/json_writer.hpp"

namespace quorvel {

std::string health_key(std::string_view provider, std::optional<std::string_view> scope) {
  std::string key(provider);
  if (scope && !scope->empty()) {
    key += ':';
    key += *scope;
  }
  return key;
}

void count_failure(HealthEntry& e, HealthEntry::Instant now, std::string error_text) {
  if (e.consecutive_failures < std::numeric_limits<std::uint32_t>::max()) ++e.consecutive_failures;
  e.last_error = std::move(error_text);
  if (e.consecutive_failures >= 4) e.cooldown_until = now + std::chrono::seconds(HEALTH_COOLDOWN_LONG_SECS);
  else if (e.consecutive_failures >= 2) e.cooldown_until = now + std::chrono::seconds(HEALTH_COOLDOWN_SHORT_SECS);
}

ProviderHealthStatus health_entry_view(HealthEntry::Instant now, const std::string& key, const HealthEntry* entry) {
  ProviderHealthStatus row;
  row.provider = key;
  if (entry == nullptr) return row;
  if (entry->cooldown_until && *entry->cooldown_until >= now) {
    const auto left = *entry->cooldown_until - now;
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(left).count();
    row.cooldown_remaining_secs = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(secs));
  }
  row.available = row.cooldown_remaining_secs == 0;
  row.consecutive_failures = entry->consecutive_failures;
  row.last_latency_ms = entry->last_latency_ms;
  row.last_error = entry->last_error;
  return row;
}

bool ProviderHealth::is_available(std::string_view provider, std::optional<std::string_view> scope) const {
  const auto now = now_();
  const auto cooling = [&](const std::string& key) {
    auto it = map_.find(key);
    return it != map_.end() && it->second.cooldown_until && *it->second.cooldown_until > now;
  };
  std::shared_lock lock(mu_);
  if (cooling(health_key(provider, scope))) return false;
  if (scope && cooling(std::string(provider))) return false;
  return true;
}

void ProviderHealth::record_failure(std::string_view provider, std::optional<std::string_view> scope,
                                    std::string error_text) {
  const auto now = now_();
  auto key = health_key(provider, scope);
  std::unique_lock lock(mu_);
  count_failure(map_[std::move(key)], now, std::move(error_text));
}

void ProviderHealth::record_success(std::string_view provider, std::optional<std::string_view> scope,
                                    std::uint64_t latency_ms) {
  auto key = health_key(provider, scope);
  const bool scoped = key.size() != provider.size();
  std::unique_lock lock(mu_);
  HealthEntry& e = map_[std::move(key)];
  e.consecutive_failures = 0;
  e.cooldown_until.reset();
  e.last_latency_ms = latency_ms;
  e.last_error.reset();
  if (scoped) {
    HealthEntry& plain = map_[std::string(provider)];
    plain.last_latency_ms = latency_ms;
    if (plain.consecutive_failures != 0 && !plain.cooldown_until) {
      plain.consecutive_failures = 0;
      plain.last_error.reset();
    }
  }
}

void ProviderHealth::reset_provider(std::string_view key) {
  std::unique_lock lock(mu_);
  map_.erase(std::string(key));
}

void ProviderHealth::reset_all() {
  std::unique_lock lock(mu_);
  map_.clear();
}

std::vector<ProviderHealthStatus> ProviderHealth::snapshot() const {
  const auto now = now_();
  std::vector<ProviderHealthStatus> rows;
  std::shared_lock lock(mu_);
  rows.reserve(std::size(kFixedHealthProviders) + map_.size());
  for (std::string_view p : kFixedHealthProviders) {
    const std::string key(p);
    auto it = map_.find(key);
    rows.push_back(health_entry_view(now, key, it == map_.end() ? nullptr : &it->second));
  }
  std::vector<const std::pair<const std::string, HealthEntry>*> extra;
  for (const auto& kv : map_) {
    if (std::find(std::begin(kFixedHealthProviders), std::end(kFixedHealthProviders), kv.first) ==
        std::end(kFixedHealthProviders))
      extra.push_back(&kv);
  }
  // Stable order for the extra rows: by key.
  std::sort(extra.begin(), extra.end(), [](auto* a, auto* b) { return a->first < b->first; });
  for (auto* kv : extra) rows.push_back(health_entry_view(now, kv->first, &kv->second));
  return rows;
}

std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point start) {
  const auto d = std::chrono::steady_clock::now() - start;
  return static_cast<std::uint64_t>(
      std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(d).count()));
}

std::string serialize_health(const std::vector<ProviderHealthStatus>& rows) {
  json::JsonWriter w(rows.size() * 128);
  w.begin_array();
  for (const auto& r : rows) {
    w.begin_object()
        .field("provider", r.provider)
        .field("available", r.available)
        .field("consecutive_failures", static_cast<std::uint64_t>(r.consecutive_failures))
        .field("cooldown_remaining_secs", r.cooldown_remaining_secs);
    w.field("last_latency_ms", r.last_latency_ms).field("last_error", r.last_error);
    w.end_object();
  }
  w.end_array();
  return std::move(w).str();
}

}  // namespace quorvel
