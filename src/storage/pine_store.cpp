#include "storage/json_text.hpp"
#include "storage/storage_impl.hpp"

namespace quorvel {

Result<std::vector<PineScriptRecord>> Storage::list_pine_scripts() {
  return impl_->collect(
      "SELECT id, name, source, enabled, params_json, updated_at\n"
      "FROM pine_scripts\n"
      "ORDER BY updated_at DESC",
      [](sql::Stmt& st) {
        return PineScriptRecord{
            st.text(0), st.text(1), st.text(2), st.flag(3), parse_stored_json(st.text(4), JsonValue::object()),
            st.i64(5)};
      });
}

Result<void> Storage::upsert_pine_script(const PineScriptRecord& p) {
  return impl_->execute(
      "INSERT INTO pine_scripts (id, name, source, enabled, params_json, updated_at)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)\n"
      "ON CONFLICT(id) DO UPDATE SET\n"
      "  name = excluded.name,\n"
      "  source = excluded.source,\n"
      "  enabled = excluded.enabled,\n"
      "  params_json = excluded.params_json,\n"
      "  updated_at = excluded.updated_at",
      p.id, p.name, p.source, p.enabled, canonical_json(p.params), p.updated_at);
}

Result<void> Storage::delete_pine_script(std::string_view id) {
  return impl_->execute("DELETE FROM pine_scripts WHERE id = ?1", id);
}

}  // namespace quorvel
