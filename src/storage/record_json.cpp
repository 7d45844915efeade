#include "storage/record_json.hpp"

#include "storage/json_text.hpp"

namespace quorvel {
namespace {

void write_json(json::JsonWriter& w, std::string_view key, const JsonValue& v) {
  w.key(key);
  w.raw(canonical_json(v));
}

}  // namespace

void write_record(json::JsonWriter& w, const WatchlistItem& r) {
  w.begin_object()
      .field("thscode", r.thscode)
      .field("ticker", r.ticker)
      .field("name", r.name)
      .field("exchange", r.exchange)
      .field("asset_type", r.asset_type)
      .end_object();
}

void write_record(json::JsonWriter& w, const AlertRecord& r) {
  w.begin_object()
      .field("id", r.id)
      .field("symbol", r.symbol)
      .field("name", r.name)
      .field("condition", r.condition)
      .field("threshold", r.threshold)
      .field("note", r.note)
      .field("enabled", r.enabled)
      .field("triggered_at", r.triggered_at)
      .field("created_at", r.created_at)
      .end_object();
}

void write_record(json::JsonWriter& w, const DrawingRecord& r) {
  w.begin_object()
      .field("id", r.id)
      .field("symbol", r.symbol)
      .field("layout_id", r.layout_id)
      .field("tool_type", r.tool_type);
  write_json(w, "points", r.points);
  write_json(w, "style", r.style);
  w.field("locked", r.locked)
      .field("visible", r.visible)
      .field("created_at", r.created_at)
      .field("updated_at", r.updated_at)
      .end_object();
}

void write_record(json::JsonWriter& w, const LayoutRecord& r) {
  w.begin_object().field("id", r.id).field("name", r.name);
  write_json(w, "config", r.config);
  w.field("updated_at", r.updated_at).end_object();
}

void write_record(json::JsonWriter& w, const PineScriptRecord& r) {
  w.begin_object().field("id", r.id).field("name", r.name).field("source", r.source).field("enabled", r.enabled);
  write_json(w, "params", r.params);
  w.field("updated_at", r.updated_at).end_object();
}

void write_record(json::JsonWriter& w, const SymbolNoteRecord& r) {
  w.begin_object().field("symbol", r.symbol).field("content", r.content).field("updated_at", r.updated_at).end_object();
}

void write_record(json::JsonWriter& w, const PositionRecord& r) {
  w.begin_object()
      .field("symbol", r.symbol)
      .field("cost_price", r.cost_price)
      .field("quantity", r.quantity)
      .field("note", r.note)
      .field("updated_at", r.updated_at)
      .end_object();
}

}  // namespace quorvel
