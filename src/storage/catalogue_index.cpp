#include "storage/catalogue_index.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <tuple>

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

// SQLite's LENGTH() of text: characters before the first NUL, a lead byte and the
// continuation bytes after it counting as one.
std::uint32_t char_length(std::string_view s) {
  std::uint32_t n = 0;
  for (std::size_t i = 0; i < s.size() && s[i] != '\0'; ++n) {
    const auto c = static_cast<unsigned char>(s[i++]);
    if (c >= 0xC0)
      while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  return n;
}

// The search's rank of a row for the keys, or -1 when the row does not match.
int rank_of(std::string_view code, std::string_view ticker, std::string_view name, std::string_view code_key,
            std::string_view name_key) {
  if (code.find(code_key) == std::string_view::npos && ticker.find(code_key) == std::string_view::npos &&
      name.find(name_key) == std::string_view::npos)
    return -1;
  if (ticker == code_key || code == code_key) return 0;
  if (ticker.starts_with(code_key) || code.starts_with(code_key)) return 1;
  return name.starts_with(name_key) ? 2 : 3;
}

std::int64_t data_version(sqlite3* db) {
  sql::Stmt st(db, "PRAGMA data_version");
  st.step();
  return st.i64(0);
}

// Walks the rows whose packed text holds `needle`, in row order, each row once. The scan
// looks for the needle's byte that is rarest in the text, then compares the whole needle.
class Hits {
public:
  Hits(const std::string& text, const std::vector<std::uint32_t>& row_at,
       const std::array<std::uint32_t, 256>& byte_counts, std::string_view needle)
      : text_(text), row_at_(row_at), needle_(needle) {
    for (std::size_t i = 1; i < needle_.size(); ++i)
      if (byte_counts[static_cast<unsigned char>(needle_[i])] < byte_counts[static_cast<unsigned char>(needle_[rare_])])
        rare_ = i;
    advance();
  }
  static constexpr std::uint32_t kDone = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t row() const { return row_; }
  void advance() {
    row_ = kDone;
    if (pos_ >= text_.size()) return;
    const char* p = find();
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
  // The first place at or after pos_ that holds the needle.
  const char* find() const {
    const std::size_t m = needle_.size();
    if (text_.size() - pos_ < m) return nullptr;
    const char* scan = text_.data() + pos_ + rare_;
    const char* const last = text_.data() + text_.size() - (m - rare_);  // the rare byte's last place
    const char wanted = needle_[rare_];
    while (scan <= last) {
      const auto* at = static_cast<const char*>(std::memchr(scan, wanted, static_cast<std::size_t>(last - scan) + 1));
      if (!at) return nullptr;
      if (std::memcmp(at - rare_, needle_.data(), m) == 0) return at - rare_;
      scan = at + 1;
    }
    return nullptr;
  }

  const std::string& text_;
  const std::vector<std::uint32_t>& row_at_;
  std::string_view needle_;
  std::size_t rare_ = 0;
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

std::string_view CatalogueIndex::stored_code(std::uint32_t r) const {
  return std::string_view(text_).substr(field_at_[6 * r], field_at_[6 * r + 1] - field_at_[6 * r]);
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
  length_.clear();
  added_.clear();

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
    length_.push_back(char_length(f[1]));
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
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return field(a) < field(b); });
    return order;
  };
  by_ticker_ = sorted_by([&](std::uint32_t r) { return ticker(r); });
  by_code_ = sorted_by([&](std::uint32_t r) { return code(r); });
  by_name_ = sorted_by([&](std::uint32_t r) { return name(r); });
  replaced_.assign(rows_, 0);
  code_bytes_.fill(0);
  name_bytes_.fill(0);
  for (char c : codes_) ++code_bytes_[static_cast<unsigned char>(c)];
  for (char c : names_) ++name_bytes_[static_cast<unsigned char>(c)];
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

void CatalogueIndex::apply(const std::vector<TickerInfo>& rows, std::uint64_t writes) {
  if (!built_ || writes != writes_ + 1 || added_.size() + rows.size() > kMaxAdded) return;
  for (const auto& t : rows) {
    const std::string key = ascii_upper(up_to_nul(t.thscode));
    auto it = std::lower_bound(by_code_.begin(), by_code_.end(), std::string_view(key),
                               [&](std::uint32_t r, std::string_view k) { return code(r) < k; });
    for (; it != by_code_.end() && code(*it) == key; ++it)
      if (stored_code(*it) == t.thscode) replaced_[*it] = 1;
    Added a{t, key, ascii_upper(up_to_nul(t.ticker)), ascii_upper(up_to_nul(t.name)), char_length(t.ticker)};
    auto same = std::find_if(added_.begin(), added_.end(), [&](const Added& x) { return x.row.thscode == t.thscode; });
    if (same != added_.end()) *same = std::move(a);
    else added_.push_back(std::move(a));
  }
  writes_ = writes;
}

std::vector<TickerInfo> CatalogueIndex::search(std::string_view q, std::string_view Q, std::size_t limit) {
  if ((rows_ == 0 && added_.empty()) || limit == 0) return {};
  if (++epoch_ == 0) {
    std::fill(seen_.begin(), seen_.end(), 0);
    epoch_ = 1;
  }
  // Q is already upper-case in ASCII; the name is matched against q, folded the same way.
  const std::string code_key = ascii_upper(Q);
  const std::string name_key = ascii_upper(q);

  std::vector<std::uint32_t> found;
  const auto take = [&](std::uint32_t r, std::uint8_t rank) {
    if (replaced_[r]) return;
    if (seen_[r] != epoch_) {
      seen_[r] = epoch_;
      rank_[r] = rank;
      found.push_back(r);
    } else if (rank < rank_[r]) {
      rank_[r] = rank;
    }
  };
  // Every row whose field starts with the key sits in one run of a sorted view, from the
  // key's lower bound; visit(row, field equals key) for each.
  const auto starting_with = [&](const std::vector<std::uint32_t>& order, auto field, std::string_view key,
                                 auto visit) {
    auto it = std::lower_bound(order.begin(), order.end(), key,
                               [&](std::uint32_t r, std::string_view k) { return field(r) < k; });
    for (; it != order.end(); ++it) {
      const std::string_view f = field(*it);
      if (!f.starts_with(key)) break;
      visit(*it, f.size() == key.size());
    }
  };
  // Rank 0 (equal) and 1 (begins with).
  const auto by_code_key = [&](std::uint32_t r, bool equal) { take(r, equal ? 0 : 1); };
  starting_with(
      by_ticker_, [&](std::uint32_t r) { return ticker(r); }, code_key, by_code_key);
  starting_with(
      by_code_, [&](std::uint32_t r) { return code(r); }, code_key, by_code_key);
  std::array<std::vector<std::uint32_t>, 4> ranked;
  for (std::uint32_t r : found) ranked[rank_[r]].push_back(r);
  // Rank 2: the name begins with q (an equal name is no better than a longer one). Only
  // the first rows the limit leaves room for are kept (a max-heap of row numbers); when
  // the run holds more, the limit is filled and no rank-3 row is looked for.
  if (found.size() < limit) {
    const std::size_t room = limit - found.size();
    auto& heap = ranked[2];
    starting_with(
        by_name_, [&](std::uint32_t r) { return name(r); }, name_key,
        [&](std::uint32_t r, bool) {
          if (replaced_[r] || seen_[r] == epoch_) return;
          if (heap.size() < room) {
            heap.push_back(r);
            std::push_heap(heap.begin(), heap.end());
          } else if (r < heap.front()) {
            std::pop_heap(heap.begin(), heap.end());
            heap.back() = r;
            std::push_heap(heap.begin(), heap.end());
          }
        });
    for (std::uint32_t r : heap) seen_[r] = epoch_;
  }
  const std::size_t ranked_so_far = found.size() + ranked[2].size();
  // Rank 3: code or ticker holding Q, or name holding q, in row order, until the limit.
  if (ranked_so_far < limit) {
    const std::size_t wanted = limit - ranked_so_far;
    Hits in_codes(codes_, code_at_, code_bytes_, code_key);
    Hits in_names(names_, name_at_, name_bytes_, name_key);
    while (ranked[3].size() < wanted) {
      const std::uint32_t r = std::min(in_codes.row(), in_names.row());
      if (r == Hits::kDone) break;
      if (in_codes.row() == r) in_codes.advance();
      if (in_names.row() == r) in_names.advance();
      if (seen_[r] != epoch_ && !replaced_[r]) ranked[3].push_back(r);
    }
  }

  // The best `limit` of the table as built, then the rows written since, in the query's
  // order: rank, ticker length, code.
  struct Hit {
    int rank;
    std::uint32_t length;
    std::string_view code;
    const Added* added;
    std::uint32_t row;
  };
  std::vector<Hit> hits;
  for (int rank = 0; rank < 4 && hits.size() < limit; ++rank) {
    auto& list = ranked[static_cast<std::size_t>(rank)];
    const std::size_t n = std::min(list.size(), limit - hits.size());
    std::partial_sort(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(n), list.end());
    for (std::size_t i = 0; i < n; ++i)
      hits.push_back({rank, length_[list[i]], stored_code(list[i]), nullptr, list[i]});
  }
  if (!added_.empty()) {
    for (const auto& a : added_)
      if (const int rank = rank_of(a.code, a.ticker, a.name, code_key, name_key); rank >= 0)
        hits.push_back({rank, a.length, a.row.thscode, &a, 0});
    std::sort(hits.begin(), hits.end(), [](const Hit& x, const Hit& y) {
      return std::tie(x.rank, x.length, x.code) < std::tie(y.rank, y.length, y.code);
    });
    if (hits.size() > limit) hits.resize(limit);
  }
  std::vector<TickerInfo> out;
  out.reserve(hits.size());
  for (const auto& h : hits) out.push_back(h.added ? h.added->row : row(h.row));
  return out;
}

}  // namespace quorvel
