/*
 * Stores named layouts with their configuration as JSON text, lists them with the latest update
 * first, and saves or deletes them by id.
 */
#include "storage/json_text.hpp"
#include "storage/storage_impl.hpp"

namespace quorvel {

Result<std::vector<LayoutRecord>> Storage::list_layouts() {
  return impl_->collect(
      "SELECT id, name, config_json, updated_at\n"
      "FROM layouts\n"
      "ORDER BY updated_at DESC",
      [](sql::Stmt& st) {
        return LayoutRecord{st.text(0), st.text(1), parse_stored_json(st.text(2), JsonValue::object()), st.i64(3)};
      });
}

// Saving an existing id overwrites its other columns. The caller supplies updated_at, which
// decides the layout's place in the listing.
Result<void> Storage::upsert_layout(const LayoutRecord& l) {
  return impl_->execute(
      "INSERT INTO layouts (id, name, config_json, updated_at)\n"
      "VALUES (?1, ?2, ?3, ?4)\n"
      "ON CONFLICT(id) DO UPDATE SET\n"
      "  name = excluded.name,\n"
      "  config_json = excluded.config_json,\n"
      "  updated_at = excluded.updated_at",
      l.id, l.name, canonical_json(l.config), l.updated_at);
}

Result<void> Storage::delete_layout(std::string_view id) {
  return impl_->execute("DELETE FROM layouts WHERE id = ?1", id);
}

}  // namespace quorvel
