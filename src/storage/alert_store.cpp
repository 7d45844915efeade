/*
 * Lists, upserts, fires and deletes alert rows. Firing is a conditional write: it changes the row
 * only while every stored column still equals the record the caller holds.
 */
#include "storage/storage_impl.hpp"

namespace quorvel {

Result<std::vector<AlertRecord>> Storage::list_alerts() {
  return impl_->collect(
      "SELECT id, symbol, name, condition, threshold, note, enabled, triggered_at, created_at\n"
      "FROM alerts\n"
      "ORDER BY created_at DESC",
      [](sql::Stmt& st) {
        // Read by position, so the indexes must follow the order of the SELECT list.
        return AlertRecord{st.text(0), st.text(1), st.text(2),    st.text(3), st.f64(4),
                           st.text(5), st.flag(6), st.opt_i64(7), st.i64(8)};
      });
}

// A conflict on the id keeps the stored created_at, so an edited alert holds its place in the
// newest-first list.
Result<void> Storage::upsert_alert(const AlertRecord& a) {
  return impl_->execute(
      "INSERT INTO alerts (id, symbol, name, condition, threshold, note, enabled, triggered_at, created_at)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)\n"
      "ON CONFLICT(id) DO UPDATE SET\n"
      "  symbol = excluded.symbol,\n"
      "  name = excluded.name,\n"
      "  condition = excluded.condition,\n"
      "  threshold = excluded.threshold,\n"
      "  note = excluded.note,\n"
      "  enabled = excluded.enabled,\n"
      "  triggered_at = excluded.triggered_at",
      a.id, a.symbol, a.name, a.condition, a.threshold, a.note, a.enabled, a.triggered_at, a.created_at);
}

// False means no row matched, because the alert was deleted or changed after it was read.
// triggered_at is compared with IS, which also matches NULL.
Result<bool> Storage::mark_alert_fired(const AlertRecord& a, std::int64_t fired_at) {
  return impl_->locked([&](sqlite3* c) {
    sql::Stmt(c,
              "UPDATE alerts SET enabled = 0, triggered_at = ?2\n"
              "WHERE id = ?1 AND symbol = ?3 AND name = ?4 AND condition = ?5\n"
              "  AND threshold = ?6 AND note = ?7 AND enabled = ?8 AND triggered_at IS ?9\n"
              "  AND created_at = ?10")
        .bind_all(a.id, fired_at, a.symbol, a.name, a.condition, a.threshold, a.note, a.enabled, a.triggered_at,
                  a.created_at)
        .run();
    // Read inside the same locked call, because the count belongs to the connection and its next
    // write replaces it.
    return sqlite3_changes(c) > 0;
  });
}

Result<void> Storage::delete_alert(std::string_view id) {
  return impl_->execute("DELETE FROM alerts WHERE id = ?1", id);
}

}  // namespace quorvel
