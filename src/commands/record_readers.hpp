#pragma once
// Stored records as the page sends them: an object keyed by field name or an array of
// the values in declaration order. Failures throw decode::DecodeError with the
// reader's text ("missing field `note`", "invalid length 3, expected ...").

#include "json/json_decode.hpp"
#include "storage/records.hpp"

namespace quorvel {

WatchlistItem read_watchlist_item(const decode::Json& v);
AlertRecord read_alert(const decode::Json& v);
DrawingRecord read_drawing(const decode::Json& v);
LayoutRecord read_layout(const decode::Json& v);
PineScriptRecord read_pine_script(const decode::Json& v);
SymbolNoteRecord read_symbol_note(const decode::Json& v);
PositionRecord read_position(const decode::Json& v);

}  // namespace quorvel
