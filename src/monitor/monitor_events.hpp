#pragma once
// The three events the monitor sends to the page, as JSON payloads.

#include <cstdint>
#include <string>
#include <vector>

#include "market/candle.hpp"
#include "market/quote_snapshot.hpp"
#include "monitor/alert_evaluation.hpp"
#include "state/candle_series_cache.hpp"
#include "storage/records.hpp"

namespace quorvel {

inline constexpr const char* SNAPSHOTS_UPDATED_EVENT = "snapshots-updated";
inline constexpr const char* LIVE_BAR_UPDATED_EVENT = "live-bar-updated";
inline constexpr const char* ALERTS_TRIGGERED_EVENT = "alerts-triggered";

// {"snapshots":[...],"timestamp":now_ms}
std::string snapshots_event_json(const std::vector<QuoteSnapshot>& quotes, std::int64_t now_ms);
// {"thscode","timeframe","adjust","candle","is_new_bar"}
std::string live_bar_event_json(const SeriesKey& key, const Candle& candle, bool is_new_bar);
// {"triggered":[{"id","alert_id","symbol","name","message","timestamp"}],"alerts":[...]}
std::string alerts_triggered_event_json(const std::vector<TriggeredAlert>& triggered,
                                        const std::vector<AlertRecord>& alerts);

}  // namespace quorvel
