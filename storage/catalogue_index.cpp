#include "storage/catalogue_index.hpp"

#include <string.h>

#include <algorithm>
#include <array>
#include <limits>

#include "storage/sqlite_db.hpp"

namespace quorvel {
namespace {

// SQLite's UPPER(): ASCII letters only.
void append_upper(std::string& out, std::string_view s) {
  for (char c : s) out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
}

std::string ascii_upper(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  append_upper(out, s);
  return out;
}

// LIKE and UPPER() read text only up to its first NUL.
std::string_view up_to_nul(std::string_view s) { return s.substr(0, s.find('\0')); }

std::uint32_t offset(std::size_t n) {
  if (n > std::numeric_limits<std::uint32_t>::max()) throw sql::SqlError("catalogue too large to index");
  return static_cast<std::uint32_t>(n);
}

std::int64_t data_version(sqlite3* db) {
  sql::Stmt st(db, "PRAGMA data_version");
  st.step();
  return st.i64(0);
}

// Walks the rows whose packed text holds `needle`, in row order, each row once.
class Hits {
public:
  Hits(const std::string& text, const std::vector<std::uint32_t>& row_at, std::string_view needle)
      : text_(text), row_at_(row_at), needle_(needle) {
    advance();
  }
  static constexpr std::uint32_t kDone = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t row() const { return row_; }
  void advance() {
    row_ = kDone;
    if (pos_ >= text_.size()) return;
    const void* p = ::memmem(text_.data() + pos_, text_.size() - pos_, needle_.data(), needle_.size());
    if (!p) {
      pos_ = text_.size();
      return;
    }
    const auto at = static_cast<std::uint32_t>(static_cast<const char*>(p) - text_.data());
    const auto next = std::upper_bound(row_at_.begin() + from_, row_at_.end(), at);
    row_ = static_cast<std::uint32_t>(next - row_at_.begin() - 1);
    from_ = row_ + 1;
    pos_ = *next;
  }

private:
  const std::string& text_;
  const std::vector<std::uint32_t>& row_at_;
  std::string_view needle_;
  std::size_t pos_ = 0;
  std::uint32_t from_ = 0;
  std::uint32_t row_ = kDone;
};

}  // namespace

std::string_view CatalogueIndex::code(std::uint32_t r) const {
  return std::string_view(codes_).substr(code_at_[r], ticker_at_[r] - code_at_[r] - 1);
}
std::string_view CatalogueIndex::ticker(std::uint32_t r) const {
  return std::string_view(codes_).substr(ticker_at_[r], code_at_[r + 1] - ticker_at_[r] - 1);
}
std::string_view CatalogueIndex::name(std::uint32_t r) const {
  return std::string_view(names_).substr(name_at_[r], name_at_[r + 1] - name_at_[r] - 1);
}

TickerInfo CatalogueIndex::row(std::uint32_t r) const {
  std::array<std::string, 6> f;
  for (std::size_t i = 0; i < 6; ++i) {
    const std::size_t at = field_at_[6 * r + i];
    f[i] = text_.substr(at, field_at_[6 * r + i + 1] - at);
  }
  return TickerInfo{std::move(f[0]), std::move(f[1]), std::move(f[2]),
                    std::move(f[3]), std::move(f[4]), std::move(f[5])};
}

void CatalogueIndex::refresh(sqlite3* db, std::uint64_t writes) {
  // Read before the rows: a commit that lands while they are read is seen next time.
  const std::int64_t version = data_version(db);
  if (built_ && writes == writes_ && version == data_version_) return;
  built_ = false;
  codes_.clear();
  names_.clear();
  text_.clear();
  code_at_.clear();
  ticker_at_.clear();
  name_at_.clear();
  field_at_.clear();

  sql::Stmt st(db,
               "SELECT thscode, ticker, name, exchange, asset_type, currency\n"
               "FROM instruments_catalog\n"
               "ORDER BY LENGTH(ticker) ASC, thscode ASC");
  while (st.step()) {
    std::array<std::string, 6> f;
    for (int i = 0; i < 6; ++i) f[static_cast<std::size_t>(i)] = st.text(i);
    code_at_.push_back(offset(codes_.size()));
    append_upper(codes_, up_to_nul(f[0]));
    codes_.push_back('\0');
    ticker_at_.push_back(offset(codes_.size()));
    append_upper(codes_, up_to_nul(f[1]));
    codes_.push_back('\0');
    name_at_.push_back(offset(names_.size()));
    append_upper(names_, up_to_nul(f[2]));
    names_.push_back('\0');
    for (const auto& s : f) {
      field_at_.push_back(offset(text_.size()));
      text_ += s;
    }
  }
  rows_ = offset(code_at_.size());
  code_at_.push_back(offset(codes_.size()));
  name_at_.push_back(offset(names_.size()));
  field_at_.push_back(offset(text_.size()));

  const auto sorted_by = [&](auto field) {
    std::vector<std::uint32_t> order(rows_);
    for (std::uint32_t r = 0; r < rows_; ++r) order[r] = r;
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return field(a) < field(b); });
    return order;
  };
  by_ticker_ = sorted_by([&](std::uint32_t r) { return ticker(r); });
  by_code_ = sorted_by([&](std::uint32_t r) { return code(r); });
  by_name_ = sorted_by([&](std::uint32_t r) { return name(r); });
  seen_.assign(rows_, 0);
  rank_.assign(rows_, 0);
  epoch_ = 0;

  codes_.shrink_to_fit();
  names_.shrink_to_fit();
  text_.shrink_to_fit();
  writes_ = writes;
  data_version_ = version;
  built_ = true;
}

std::vector<TickerInfo> CatalogueIndex::search(std::string_view q, std::string_view Q,
                                               std::size_t limit) {
  if (rows_ == 0 || limit == 0) return {};
  if (++epoch_ == 0) {
    std::fill(seen_.begin(), seen_.end(), 0);
    epoch_ = 1;
  }
  // Q is already upper-case in ASCII; the name is matched against q, folded the same way.
  const std::string code_key = ascii_upper(Q);
  const std::string name_key = ascii_upper(q);

  std::vector<std::uint32_t> found;
  const auto take = [&](std::uint32_t r, std::uint8_t rank) {
    if (seen_[r] != epoch_) {
      seen_[r] = epoch_;
      rank_[r] = rank;
      found.push_back(r);
    } else if (rank < rank_[r]) {
      rank_[r] = rank;
    }
  };
  // Rank 0 (equal) and 1 (begins with) from a sorted view: every row whose field starts
  // with the key sits in one run from the key's lower bound.
  const auto starting_with = [&](const std::vector<std::uint32_t>& order, auto field,
                                 std::string_view key, std::uint8_t equal_rank,
                                 std::uint8_t prefix_rank) {
    auto it = std::lower_bound(order.begin(), order.end(), key,
                               [&](std::uint32_t r, std::string_view k) { return field(r) < k; });
    for (; it != order.end(); ++it) {
      const std::string_view f = field(*it);
      if (!f.starts_with(key)) break;
      take(*it, f.size() == key.size() ? equal_rank : prefix_rank);
    }
  };
  starting_with(by_ticker_, [&](std::uint32_t r) { return ticker(r); }, code_key, 0, 1);
  starting_with(by_code_, [&](std::uint32_t r) { return code(r); }, code_key, 0, 1);
  // Rank 2: the name begins with q (an equal name is no better than a longer one).
  starting_with(by_name_, [&](std::uint32_t r) { return name(r); }, name_key, 2, 2);

  std::array<std::vector<std::uint32_t>, 4> ranked;
  for (std::uint32_t r : found) ranked[rank_[r]].push_back(r);
  // Rank 3: code or ticker holding Q, or name holding q, in row order, until the limit.
  if (found.size() < limit) {
    const std::size_t wanted = limit - found.size();
    Hits in_codes(codes_, code_at_, code_key);
    Hits in_names(names_, name_at_, name_key);
    while (ranked[3].size() < wanted) {
      const std::uint32_t r = std::min(in_codes.row(), in_names.row());
      if (r == Hits::kDone) break;
      if (in_codes.row() == r) in_codes.advance();
      if (in_names.row() == r) in_names.advance();
      if (seen_[r] != epoch_) ranked[3].push_back(r);
    }
  }

  std::vector<TickerInfo> out;
  out.reserve(std::min<std::size_t>(limit, found.size() + ranked[3].size()));
  for (auto& list : ranked) {
    const std::size_t n = std::min(list.size(), limit - out.size());
    std::partial_sort(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(n), list.end());
    for (std::size_t i = 0; i < n; ++i) out.push_back(row(list[i]));
    if (out.size() == limit) break;
  }
  return out;
}

}  // namespace quorvel
