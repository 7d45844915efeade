#include "monitor/monitor_events.hpp"

#include "json/json_writer.hpp"
#include "market/market_json.hpp"
#include "storage/record_json.hpp"

namespace quorvel {

std::string snapshots_event_json(const std::vector<QuoteSnapshot>& quotes, std::int64_t now_ms) {
  json::JsonWriter w(64 + quotes.size() * 260);
  w.begin_object().key("snapshots");
  write_snapshots(w, quotes);
  w.field("timestamp", now_ms).end_object();
  return std::move(w).str();
}

std::string live_bar_event_json(const SeriesKey& key, const Candle& candle, bool is_new_bar) {
  json::JsonWriter w(320);
  w.begin_object();
  w.field("thscode", key.thscode).field("timeframe", key.timeframe).field("adjust", key.adjust);
  w.key("candle");
  write_candle(w, candle);
  w.field("is_new_bar", is_new_bar).end_object();
  return std::move(w).str();
}

std::string alerts_triggered_event_json(const std::vector<TriggeredAlert>& triggered,
                                        const std::vector<AlertRecord>& alerts) {
  json::JsonWriter w;
  w.begin_object().key("triggered").begin_array();
  for (const auto& t : triggered) {
    w.begin_object();
    w.field("id", t.id).field("alert_id", t.alert_id).field("symbol", t.symbol);
    w.field("name", t.name).field("message", t.message).field("timestamp", t.timestamp);
    w.end_object();
  }
  w.end_array().key("alerts").begin_array();
  for (const auto& a : alerts) write_record(w, a);
  w.end_array().end_object();
  return std::move(w).str();
}

}  // namespace quorvel
