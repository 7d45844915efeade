#include "storage/sqlite_db.hpp"

#include <fmt/format.h>

#include "util/text.hpp"

namespace quorvel::sql {
namespace {

const char* type_name(int t) {
  switch (t) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
  }
}

}  // namespace

void fail(sqlite3* db) { throw SqlError(sqlite3_errmsg(db)); }

Stmt::Stmt(sqlite3* db, std::string_view sql) : db_(db), owned_(true) {
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &st_, nullptr) != SQLITE_OK) fail(db);
}

Stmt::Stmt(sqlite3* db, sqlite3_stmt* borrowed) : db_(db), st_(borrowed), owned_(false) {}

Stmt::~Stmt() {
  if (owned_) {
    sqlite3_finalize(st_);
  } else {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
  }
}

Stmt& Stmt::bind(int i, std::string_view text) {
  if (sqlite3_bind_text(st_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK) fail(db_);
  return *this;
}

Stmt& Stmt::bind(int i, std::int64_t v) {
  if (sqlite3_bind_int64(st_, i, v) != SQLITE_OK) fail(db_);
  return *this;
}

Stmt& Stmt::bind(int i, double v) {
  if (sqlite3_bind_double(st_, i, v) != SQLITE_OK) fail(db_);
  return *this;
}

Stmt& Stmt::bind(int i, std::optional<std::int64_t> v) {
  if (v) return bind(i, *v);
  if (sqlite3_bind_null(st_, i) != SQLITE_OK) fail(db_);
  return *this;
}

bool Stmt::step() {
  const int rc = sqlite3_step(st_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(db_);
}

void Stmt::run() {
  while (step()) {
  }
  reset();
}

void Stmt::reset() { sqlite3_reset(st_); }

void Stmt::check_type(int col, int wanted, int also) const {
  const int t = sqlite3_column_type(st_, col);
  if (t == wanted || t == also) return;
  const char* name = sqlite3_column_name(st_, col);
  throw SqlError(fmt::format("Invalid column type {} at index: {}, name: {}", type_name(t), col, name ? name : ""));
}

std::string Stmt::text(int col) const {
  check_type(col, SQLITE_TEXT);
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
  return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st_, col)));
}

std::int64_t Stmt::i64(int col) const {
  check_type(col, SQLITE_INTEGER);
  return sqlite3_column_int64(st_, col);
}

double Stmt::f64(int col) const {
  check_type(col, SQLITE_FLOAT, SQLITE_INTEGER);
  return sqlite3_column_double(st_, col);
}

std::optional<std::int64_t> Stmt::opt_i64(int col) const {
  if (sqlite3_column_type(st_, col) == SQLITE_NULL) return std::nullopt;
  return i64(col);
}

sqlite3_stmt* StmtCache::get(sqlite3* db, std::string_view sql) {
  const std::string key = trimmed(sql);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->first == key) {
      entries_.splice(entries_.begin(), entries_, it);
      return it->second;
    }
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, key.data(), static_cast<int>(key.size()), &st, nullptr) != SQLITE_OK) fail(db);
  entries_.emplace_front(key, st);
  while (entries_.size() > capacity_) {
    sqlite3_finalize(entries_.back().second);
    entries_.pop_back();
  }
  return st;
}

void StmtCache::clear() {
  for (auto& e : entries_) sqlite3_finalize(e.second);
  entries_.clear();
}

void exec(sqlite3* db, const char* sql) {
  char* msg = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
    std::string text = msg ? msg : sqlite3_errmsg(db);
    sqlite3_free(msg);
    throw SqlError(text);
  }
}

}  // namespace quorvel::sql
