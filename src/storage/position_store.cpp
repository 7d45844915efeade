#include "storage/storage_impl.hpp"

namespace quorvel {

Result<std::vector<PositionRecord>> Storage::list_positions() {
  return impl_->collect(
      "SELECT symbol, cost_price, quantity, note, updated_at\n"
      "FROM positions\n"
      "ORDER BY updated_at DESC",
      [](sql::Stmt& st) {
        return PositionRecord{st.text(0), st.f64(1), st.f64(2), st.text(3), st.i64(4)};
      });
}

Result<void> Storage::upsert_position(const PositionRecord& p) {
  return impl_->execute(
      "INSERT INTO positions (symbol, cost_price, quantity, note, updated_at)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5)\n"
      "ON CONFLICT(symbol) DO UPDATE SET\n"
      "  cost_price = excluded.cost_price,\n"
      "  quantity = excluded.quantity,\n"
      "  note = excluded.note,\n"
      "  updated_at = excluded.updated_at",
      p.symbol, p.cost_price, p.quantity, p.note, p.updated_at);
}

Result<void> Storage::delete_position(std::string_view symbol) {
  return impl_->execute("DELETE FROM positions WHERE symbol = ?1", symbol);
}

}  // namespace quorvel
