#pragma once
// A thin layer over the SQLite C API for the store's operations. Failures throw
// SqlError carrying SQLite's own message; the operation boundary turns it into an
// error answer.

#include <cstdint>
#include <list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include <sqlite3.h>

namespace quorvel::sql {

struct SqlError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// SQLite's message for the last failed call on the connection.
[[noreturn]] void fail(sqlite3* db);

// One prepared statement. Owned statements are finalised on destruction; borrowed ones
// (from the statement cache) are reset and their bindings cleared.
class Stmt {
public:
  Stmt(sqlite3* db, std::string_view sql);  // prepares; throws on failure
  Stmt(sqlite3* db, sqlite3_stmt* borrowed);
  ~Stmt();
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  Stmt& bind(int i, std::string_view text);
  Stmt& bind(int i, const std::string& text) { return bind(i, std::string_view(text)); }
  Stmt& bind(int i, const char* text) { return bind(i, std::string_view(text)); }
  Stmt& bind(int i, std::int64_t v);
  Stmt& bind(int i, double v);
  Stmt& bind(int i, bool v) { return bind(i, static_cast<std::int64_t>(v ? 1 : 0)); }
  Stmt& bind(int i, std::optional<std::int64_t> v);

  // Binds ?1, ?2, ... in order.
  template <class... A>
  Stmt& bind_all(const A&... args) {
    int i = 0;
    (bind(++i, args), ...);
    return *this;
  }

  // True while a row is ready.
  bool step();
  // Runs a statement that returns no rows, then makes it ready for the next use.
  void run();
  void reset();

  // Column readers; a cell of another storage class (NULL included) is an error.
  std::string text(int col) const;
  std::int64_t i64(int col) const;
  double f64(int col) const;  // an integer cell is converted
  bool flag(int col) const { return i64(col) != 0; }
  std::optional<std::int64_t> opt_i64(int col) const;

private:
  void check_type(int col, int wanted, int also = -1) const;
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
  bool owned_;
};

// Prepared statements kept across calls, keyed by the statement text without
// surrounding blanks; the least recently used one is finalised beyond the capacity.
class StmtCache {
public:
  explicit StmtCache(std::size_t capacity = 16) : capacity_(capacity) {}
  ~StmtCache() { clear(); }
  StmtCache(const StmtCache&) = delete;
  StmtCache& operator=(const StmtCache&) = delete;

  sqlite3_stmt* get(sqlite3* db, std::string_view sql);
  void clear();

private:
  std::size_t capacity_;
  std::list<std::pair<std::string, sqlite3_stmt*>> entries_;  // most recent first
};

// Runs statements that return no rows, one after another.
void exec(sqlite3* db, const char* sql);

// BEGIN DEFERRED ... COMMIT around body(); when anything fails inside the transaction,
// ROLLBACK (its outcome ignored) and the failure goes on.
template <class F>
void transaction(sqlite3* db, F&& body) {
  exec(db, "BEGIN DEFERRED");
  try {
    std::forward<F>(body)();
    exec(db, "COMMIT");
  } catch (...) {
    if (sqlite3_get_autocommit(db) == 0) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

}  // namespace quorvel::sql
