#pragma once
// What every store operation shares: the connection, its lock and its statement cache.

#include <filesystem>
#include <string_view>
#include <type_traits>
#include <vector>

#include <sqlite3.h>

#include "storage/catalogue_index.hpp"
#include "storage/secret_box.hpp"
#include "storage/sqlite_db.hpp"
#include "storage/storage.hpp"
#include "storage/store_lock.hpp"

namespace quorvel {

struct Storage::Impl {
  Impl(sqlite3* connection, std::filesystem::path key_file) : db(connection), secrets(std::move(key_file)) {}
  ~Impl() {
    cache.clear();
    sqlite3_close_v2(db);
  }

  // Runs body(db) holding the lock (see StoreLock).
  template <class F>
  auto locked(F&& body) {
    return lock.run([&] { return body(db); });
  }

  // One statement that returns no rows, its parameters bound ?1, ?2, ... in order.
  template <class... A>
  Result<void> execute(std::string_view statement, const A&... args) {
    return locked([&](sqlite3* c) { sql::Stmt(c, statement).bind_all(args...).run(); });
  }

  // Every row of one query, each turned into a value by row(stmt); the first row that
  // cannot be read fails the whole call.
  template <class Row, class... A>
  auto collect(std::string_view statement, Row&& row, const A&... args) {
    using T = std::invoke_result_t<Row&, sql::Stmt&>;
    return locked([&](sqlite3* c) {
      sql::Stmt st(c, statement);
      st.bind_all(args...);
      std::vector<T> out;
      while (st.step()) out.push_back(row(st));
      return out;
    });
  }

  sqlite3* db;
  StoreLock lock;
  sql::StmtCache cache;
  SecretBox secrets;
  // Catalogue writes through this connection, and the search copy they invalidate.
  std::uint64_t catalogue_writes = 0;
  CatalogueIndex catalogue;
};

// Opens a Storage's internals to the store's own tests.
struct StorageAccess {
  static Storage::Impl& impl(Storage& s) { return *s.impl_; }
};

// Schema batch and default watchlist (schema.cpp).
const char* schema_batch();
void seed_watchlist(sqlite3* db);

// Catalogue search (catalogue_store.cpp): full Unicode upper-casing, independent of the
// user's locale; and the ranked LIKE query over the table for the trimmed query q and its
// upper-case form Q, which the in-memory copy answers alike.
std::string unicode_upper(std::string_view s);
std::vector<TickerInfo> scan_catalogue(sqlite3* db, std::string_view q, std::string_view Q, std::size_t limit);

}  // namespace quorvel
