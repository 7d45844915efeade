/*
 * Turns JSON from the page into the storage records. A reader hands RecordReader the field names
 * in order, then fetches each value by its index in that list and converts it. The index ties
 * together the name list, the calls and the struct's member order, so a field added or moved in
 * one place must be changed in all three. The list order is also part of what the page may send,
 * as the array form has no names.
 */
#include "commands/record_readers.hpp"

namespace quorvel {

using decode::as_bool;
using decode::as_f64;
using decode::as_i64;
using decode::as_string;
using decode::RecordReader;

WatchlistItem read_watchlist_item(const decode::Json& v) {
  const RecordReader r(v, "WatchlistItem", {"thscode", "ticker", "name", "exchange", "asset_type"});
  // Index 2, for example, is the key "name" of an object or the third element of an array. Braced
  // initialisers run left to right, so the first bad field is the one reported.
  return WatchlistItem{as_string(r.required(0)), as_string(r.required(1)), as_string(r.required(2)),
                       as_string(r.required(3)), as_string(r.required(4))};
}

AlertRecord read_alert(const decode::Json& v) {
  const RecordReader r(
      v, "AlertRecord",
      {"id", "symbol", "name", "condition", "threshold", "note", "enabled", "triggered_at", "created_at"});
  // triggered_at, index 7, is the one field read through optional; the other eight are required.
  return AlertRecord{as_string(r.required(0)), as_string(r.required(1)),
                     as_string(r.required(2)), as_string(r.required(3)),
                     as_f64(r.required(4)),    as_string(r.required(5)),
                     as_bool(r.required(6)),   decode::as_optional(r.optional(7), as_i64),
                     as_i64(r.required(8))};
}

DrawingRecord read_drawing(const decode::Json& v) {
  const RecordReader r(
      v, "DrawingRecord",
      {"id", "symbol", "layout_id", "tool_type", "points", "style", "locked", "visible", "created_at", "updated_at"});
  // points and style are taken over as JSON, so their inner shape is not checked here.
  // Neighbouring strings such as layout_id and tool_type would swap without a compile error if
  // their indexes did.
  return DrawingRecord{as_string(r.required(0)),
                       as_string(r.required(1)),
                       as_string(r.required(2)),
                       as_string(r.required(3)),
                       r.required(4),
                       r.required(5),
                       as_bool(r.required(6)),
                       as_bool(r.required(7)),
                       as_i64(r.required(8)),
                       as_i64(r.required(9))};
}

LayoutRecord read_layout(const decode::Json& v) {
  const RecordReader r(v, "LayoutRecord", {"id", "name", "config", "updated_at"});
  return LayoutRecord{as_string(r.required(0)), as_string(r.required(1)), r.required(2), as_i64(r.required(3))};
}

PineScriptRecord read_pine_script(const decode::Json& v) {
  const RecordReader r(v, "PineScriptRecord", {"id", "name", "source", "enabled", "params", "updated_at"});
  // params stays JSON, as config does in read_layout.
  return PineScriptRecord{as_string(r.required(0)),
                          as_string(r.required(1)),
                          as_string(r.required(2)),
                          as_bool(r.required(3)),
                          r.required(4),
                          as_i64(r.required(5))};
}

SymbolNoteRecord read_symbol_note(const decode::Json& v) {
  const RecordReader r(v, "SymbolNoteRecord", {"symbol", "content", "updated_at"});
  return SymbolNoteRecord{as_string(r.required(0)), as_string(r.required(1)), as_i64(r.required(2))};
}

PositionRecord read_position(const decode::Json& v) {
  const RecordReader r(v, "PositionRecord", {"symbol", "cost_price", "quantity", "note", "updated_at"});
  // Takes whatever number as_f64 accepts; that the cost price is above zero is tested later, by
  // the upsert_position command.
  return PositionRecord{as_string(r.required(0)), as_f64(r.required(1)), as_f64(r.required(2)),
                        as_string(r.required(3)), as_i64(r.required(4))};
}

}  // namespace quorvel
