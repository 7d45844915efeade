/*
 * Binds the page's record commands to the store. A handler decodes its arguments, calls a storage
 * method and turns the Result into a reply: null for success without a value, serialized records
 * for a list, or the store's own error text. Arguments are decoded before the write, so a payload
 * the readers refuse leaves the stored rows as they were. Plain lists and deletes by key share two
 * helpers; commands that check more, or act after the write, are written out.
 */
#include "commands/record_commands.hpp"

#include <cmath>

#include "commands/list_caps.hpp"
#include "commands/record_readers.hpp"
#include "storage/record_json.hpp"

namespace quorvel {
namespace {

Reply answer(const Result<void>& r) { return r ? reply_null() : reply_error(r.error()); }

template <class R>
Reply answer(const Result<std::vector<R>>& r) {
  return r ? reply_json(serialize_records(*r)) : reply_error(r.error());
}

// Dereferences the pointer unchecked, so the app's storage must be set before one of these
// commands is dispatched.
Storage& store(App& app) { return *app.state.storage; }

// The commands that list every record of one kind, or delete one by a text key.
template <class R>
void add_list(Dispatcher& d, std::string_view name, Result<std::vector<R>> (Storage::*list)()) {
  // The member pointer is captured by value, so this one body serves each kind of record;
  // arguments sent along are ignored.
  d.add_sync(name, [list](App& app, const CommandArgs&) { return answer((store(app).*list)()); });
}

void add_delete(Dispatcher& d, std::string_view name, std::string_view key,
                Result<void> (Storage::*remove)(std::string_view)) {
  // The key name is copied into a string because the handler runs long after registration, when
  // the text behind the view may be gone.
  d.add_sync(name, [key = std::string(key), remove](App& app, const CommandArgs& a) {
    const auto k = a.text(key);
    return answer((store(app).*remove)(k));
  });
}

// Used by both upsert_drawing and replace_drawings, so the cap on points holds on either path.
DrawingRecord read_capped_drawing(const decode::Json& v) {
  DrawingRecord d = read_drawing(v);
  check_list_cap(d.points, kMaxDrawingPoints, "绘图的点");
  return d;
}

// The cost price of a holding is finite and above zero.
bool valid_cost_price(double p) { return std::isfinite(p) && p > 0; }

}  // namespace

void register_record_commands(Dispatcher& d) {
  add_list(d, "get_watchlist", &Storage::list_watchlist);
  d.add_sync("save_watchlist", [](App& app, const CommandArgs& a) {
    const auto items = a.required("items", [](const decode::Json& v) {
      // Checked on the raw JSON, so an over-long list is turned away before its items are decoded.
      check_list_cap(v, kMaxWatchlistItems, "自选列表");
      return decode::as_list(v, read_watchlist_item);
    });
    if (auto r = store(app).replace_watchlist(items); !r) return reply_error(r.error());
    // Answers the list as read back from the store, not an echo of the items sent.
    return answer(store(app).list_watchlist());
  });

  d.add_sync("get_drawings", [](App& app, const CommandArgs& a) {
    const auto symbol = a.text("symbol");
    return answer(store(app).list_drawings(symbol));
  });
  d.add_sync("upsert_drawing", [](App& app, const CommandArgs& a) {
    return answer(store(app).upsert_drawing(a.required("drawing", read_capped_drawing)));
  });
  add_delete(d, "delete_drawing", "id", &Storage::delete_drawing);
  add_delete(d, "clear_drawings", "symbol", &Storage::clear_drawings);
  d.add_sync("replace_drawings", [](App& app, const CommandArgs& a) {
    const auto symbol = a.text("symbol");
    const auto drawings = a.required("drawings", [](const decode::Json& v) {
      // Two caps apply: the number of drawings here, then the points of each one inside
      // read_capped_drawing.
      check_list_cap(v, kMaxDrawingsPerCall, "绘图");
      return decode::as_list(v, read_capped_drawing);
    });
    return answer(store(app).replace_drawings(symbol, drawings));
  });

  add_list(d, "get_pine_scripts", &Storage::list_pine_scripts);
  d.add_sync("upsert_pine_script", [](App& app, const CommandArgs& a) {
    return answer(store(app).upsert_pine_script(a.required("script", read_pine_script)));
  });
  add_delete(d, "delete_pine_script", "id", &Storage::delete_pine_script);

  add_list(d, "get_alerts", &Storage::list_alerts);
  d.add_sync("upsert_alert", [](App& app, const CommandArgs& a) {
    const auto alert = a.required("alert", read_alert);
    // A failed write returns here, so the monitor is not woken for an alert that was not stored. A
    // disabled alert is stored without a wake-up.
    if (auto r = store(app).upsert_alert(alert); !r) return reply_error(r.error());
    // After the commit, so the woken monitor reads the new row.
    if (alert.enabled) app.state.monitor_wake.notify();
    return reply_null();
  });
  add_delete(d, "delete_alert", "id", &Storage::delete_alert);

  d.add_sync("get_symbol_note", [](App& app, const CommandArgs& a) {
    const auto symbol = a.text("symbol");
    auto note = store(app).get_symbol_note(symbol);
    // The outer result tells a store failure from success; a symbol without a note is a success
    // too, written by serialize_optional_record.
    return note ? reply_json(serialize_optional_record(*note)) : reply_error(note.error());
  });
  d.add_sync("save_symbol_note", [](App& app, const CommandArgs& a) {
    return answer(store(app).save_symbol_note(a.required("note", read_symbol_note)));
  });

  add_list(d, "get_layouts", &Storage::list_layouts);
  d.add_sync("upsert_layout", [](App& app, const CommandArgs& a) {
    return answer(store(app).upsert_layout(a.required("layout", read_layout)));
  });
  add_delete(d, "delete_layout", "id", &Storage::delete_layout);

  add_list(d, "get_positions", &Storage::list_positions);
  d.add_sync("upsert_position", [](App& app, const CommandArgs& a) {
    const auto position = a.required("position", read_position);
    // Refuses 0, negative prices, NaN and infinity before anything is written. Infinity is the
    // case that needs isfinite, since NaN > 0 is already false.
    if (!valid_cost_price(position.cost_price)) return reply_error("持仓成本价必须大于 0");
    return answer(store(app).upsert_position(position));
  });
  add_delete(d, "delete_position", "symbol", &Storage::delete_position);
}

}  // namespace quorvel
