#pragma once
// The instrument catalogue held in memory for search. Every row is kept once, in the
// order the search ranks equal matches (ticker length, then code), with its code, ticker
// and name upper-cased the way SQLite's UPPER() and LIKE fold them (ASCII letters only).
// Exact and prefix matches come from sorted views; the remaining substring matches from
// a scan of packed text that stops once the limit is filled.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "market/ticker_info.hpp"

namespace quorvel {

class CatalogueIndex {
public:
  // Rebuilds from the table unless the copy is current: built after the store's latest
  // catalogue write (`writes` counts them) and with no commit by another connection since
  // (PRAGMA data_version). Throws sql::SqlError when the table cannot be read.
  void refresh(sqlite3* db, std::uint64_t writes);

  // The rows of the store's LIKE search for the trimmed query q and its Unicode
  // upper-case form Q, best first, at most `limit`. Neither may hold '%', '_' or NUL:
  // those keep their LIKE meaning and are answered by the table itself.
  std::vector<TickerInfo> search(std::string_view q, std::string_view Q, std::size_t limit);

  // Takes in the rows the store's own write number `writes` has just committed, when the
  // copy was current before it; a copy that was not, or that has taken in too many rows
  // since it was built, is rebuilt by the next refresh.
  void apply(const std::vector<TickerInfo>& rows, std::uint64_t writes);

  std::size_t size() const { return rows_; }

private:
  std::string_view code(std::uint32_t r) const;
  std::string_view ticker(std::uint32_t r) const;
  std::string_view name(std::uint32_t r) const;
  TickerInfo row(std::uint32_t r) const;
  std::string_view stored_code(std::uint32_t r) const;

  // A row written since the build, upper-cased like the others.
  struct Added {
    TickerInfo row;
    std::string code, ticker, name;
    std::uint32_t length;  // LENGTH(ticker)
  };
  static constexpr std::size_t kMaxAdded = 1024;

  bool built_ = false;
  std::uint64_t writes_ = 0;
  std::int64_t data_version_ = 0;
  std::uint32_t rows_ = 0;

  // Per row: CODE \0 TICKER \0, and NAME \0; offsets of each row's start (plus the end).
  std::string codes_, names_;
  std::vector<std::uint32_t> code_at_, ticker_at_, name_at_;
  std::array<std::uint32_t, 256> code_bytes_{}, name_bytes_{};  // how often each byte occurs
  // The six columns as stored, back to back; six offsets per row plus the end.
  std::string text_;
  std::vector<std::uint32_t> field_at_;
  std::vector<std::uint32_t> length_;   // LENGTH(ticker) per row
  std::vector<std::uint8_t> replaced_;  // rows a later write has replaced
  std::vector<Added> added_;            // one per code
  // Row numbers ordered by upper-cased ticker, code and name.
  std::vector<std::uint32_t> by_ticker_, by_code_, by_name_;
  // Per-search scratch: rows already ranked in the current search and their rank.
  std::vector<std::uint32_t> seen_;
  std::vector<std::uint8_t> rank_;
  std::uint32_t epoch_ = 0;
};

}  // namespace quorvel
