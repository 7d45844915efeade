#include "storage/storage_impl.hpp"

namespace quorvel {

Result<std::vector<WatchlistItem>> Storage::list_watchlist() {
  return impl_->collect(
      "SELECT thscode, ticker, name, exchange, asset_type\n"
      "FROM watchlist\n"
      "ORDER BY position ASC",
      [](sql::Stmt& st) {
        return WatchlistItem{st.text(0), st.text(1), st.text(2), st.text(3), st.text(4)};
      });
}

Result<void> Storage::replace_watchlist(const std::vector<WatchlistItem>& items) {
  return impl_->locked([&](sqlite3* db) {
    sql::transaction(db, [&] {
      sql::exec(db, "DELETE FROM watchlist");
      sql::Stmt insert(db,
                       "INSERT INTO watchlist (position, thscode, ticker, name, exchange, asset_type)\n"
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
      std::int64_t position = 0;
      for (const auto& it : items)
        insert.bind_all(position++, it.thscode, it.ticker, it.name, it.exchange, it.asset_type).run();
    });
  });
}

}  // namespace quorvel
