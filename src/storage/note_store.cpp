/*
 * Keeps one text note per symbol; saving again overwrites the content and time of the one already
 * there.
 */
#include "storage/storage_impl.hpp"

namespace quorvel {

Result<std::optional<SymbolNoteRecord>> Storage::get_symbol_note(std::string_view symbol) {
  auto rows = impl_->collect(
      "SELECT symbol, content, updated_at FROM symbol_notes WHERE symbol = ?1",
      [](sql::Stmt& st) {
        return SymbolNoteRecord{st.text(0), st.text(1), st.i64(2)};
      },
      symbol);
  if (!rows) return err(rows.error());
  // No row is a normal outcome, returned as an empty optional inside a successful result, so
  // callers can tell a missing note from a failed read.
  if (rows->empty()) return std::optional<SymbolNoteRecord>();
  return std::optional<SymbolNoteRecord>(std::move(rows->front()));
}

Result<void> Storage::save_symbol_note(const SymbolNoteRecord& n) {
  return impl_->execute(
      "INSERT INTO symbol_notes (symbol, content, updated_at)\n"
      "VALUES (?1, ?2, ?3)\n"
      "ON CONFLICT(symbol) DO UPDATE SET\n"
      "  content = excluded.content,\n"
      "  updated_at = excluded.updated_at",
      n.symbol, n.content, n.updated_at);
}

}  // namespace quorvel
