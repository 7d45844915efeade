/*
 * Stores chart drawings as table rows, with points and style held as JSON text. Saving one drawing
 * and replacing a symbol's whole set share the same insert text and binding helper; only the
 * single save adds a conflict clause. Listing reverses the binding, turning the two JSON columns
 * back into values.
 */
#include "storage/json_text.hpp"
#include "storage/storage_impl.hpp"

namespace quorvel {
namespace {

constexpr std::string_view kInsertDrawing =
    "INSERT INTO drawings (id, symbol, layout_id, tool_type, points_json, style_json, locked, visible, created_at, updated_at)\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";

// The order of the arguments must match ?1 to ?10 in the insert text. The JSON is written in
// canonical form, so equal values give equal text.
void bind_drawing(sql::Stmt& st, const DrawingRecord& d) {
  st.bind_all(d.id, d.symbol, d.layout_id, d.tool_type, canonical_json(d.points), canonical_json(d.style), d.locked,
              d.visible, d.created_at, d.updated_at);
}

}  // namespace

Result<std::vector<DrawingRecord>> Storage::list_drawings(std::string_view symbol) {
  return impl_->collect(
      "SELECT id, symbol, layout_id, tool_type, points_json, style_json, locked, visible, created_at, updated_at\n"
      "FROM drawings\n"
      "WHERE symbol = ?1\n"
      "ORDER BY created_at ASC",
      [](sql::Stmt& st) {
        // Text that does not parse becomes an empty array for the points or an empty object for
        // the style, so one damaged column does not fail the whole list.
        return DrawingRecord{st.text(0),
                             st.text(1),
                             st.text(2),
                             st.text(3),
                             parse_stored_json(st.text(4), JsonValue::array()),
                             parse_stored_json(st.text(5), JsonValue::object()),
                             st.flag(6),
                             st.flag(7),
                             st.i64(8),
                             st.i64(9)};
      },
      symbol);
}

// On an existing id the update leaves out created_at, so an edited drawing keeps its first
// creation time and with it its place in the listing, which sorts by that column.
Result<void> Storage::upsert_drawing(const DrawingRecord& d) {
  const std::string statement = std::string(kInsertDrawing) +
                                "\nON CONFLICT(id) DO UPDATE SET\n"
                                "  symbol = excluded.symbol,\n"
                                "  layout_id = excluded.layout_id,\n"
                                "  tool_type = excluded.tool_type,\n"
                                "  points_json = excluded.points_json,\n"
                                "  style_json = excluded.style_json,\n"
                                "  locked = excluded.locked,\n"
                                "  visible = excluded.visible,\n"
                                "  updated_at = excluded.updated_at";
  return impl_->locked([&](sqlite3* db) {
    sql::Stmt st(db, statement);
    bind_drawing(st, d);
    st.run();
  });
}

Result<void> Storage::delete_drawing(std::string_view id) {
  return impl_->execute("DELETE FROM drawings WHERE id = ?1", id);
}

Result<void> Storage::clear_drawings(std::string_view symbol) {
  return impl_->execute("DELETE FROM drawings WHERE symbol = ?1", symbol);
}

Result<void> Storage::replace_drawings(std::string_view symbol, const std::vector<DrawingRecord>& drawings) {
  return impl_->locked([&](sqlite3* db) {
    sql::transaction(db, [&] {
      sql::Stmt(db, "DELETE FROM drawings WHERE symbol = ?1").bind(1, symbol).run();
      // This insert has no conflict clause: an id that occurs twice in the list, or still belongs
      // to a row of another symbol, is a constraint error and not an overwrite. An empty list just
      // clears the symbol.
      sql::Stmt insert(db, kInsertDrawing);
      for (const auto& d : drawings) {
        bind_drawing(insert, d);
        insert.run();
      }
    });
  });
}

}  // namespace quorvel
