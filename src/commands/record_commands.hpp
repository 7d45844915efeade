#pragma once
#include "state/dispatcher.hpp"

namespace quorvel {
// get_watchlist, save_watchlist; get_drawings, upsert_drawing, delete_drawing,
// clear_drawings, replace_drawings; get_pine_scripts, upsert_pine_script,
// delete_pine_script; get_alerts, upsert_alert, delete_alert; get_symbol_note,
// save_symbol_note; get_layouts, upsert_layout, delete_layout; get_positions,
// upsert_position, delete_position
void register_record_commands(Dispatcher& d);
}  // namespace quorvel
