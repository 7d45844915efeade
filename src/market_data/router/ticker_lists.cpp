/*
 * Ranks, merges and supplies the instrument entries used by ticker search. A query is folded once
 * into the forms a TickerQuery keeps, and each entry is then compared with them, code and ticker
 * without a copy. filter_tickers_by_query sorts the hits and copies out the best. Query and names
 * have to be folded by the same rules for a match to hold, so both follow the split between a byte
 * path and ICU. The built-in tables are constant, so calls share no changing state and need no
 * order.
 */
#include "market_data/router/ticker_lists.hpp"

#include <algorithm>
#include <unordered_set>

#include <unicode/unistr.h>

#include "util/text.hpp"

namespace quorvel {

namespace {

// Plain pointers let the table be constexpr. There is no currency column because
// builtin_cn_tickers adds "CNY" to each row it copies out.
struct Builtin {
  const char* thscode;
  const char* ticker;
  const char* name;
  const char* exchange;
  const char* asset_type;
};

constexpr Builtin kBuiltinCn[] = {
    {"300750.SZ", "300750", "宁德时代", "SZSE", "a-share"},   {"600519.SH", "600519", "贵州茅台", "SSE", "a-share"},
    {"002594.SZ", "002594", "比亚迪", "SZSE", "a-share"},     {"601318.SH", "601318", "中国平安", "SSE", "a-share"},
    {"000001.SZ", "000001", "平安银行", "SZSE", "a-share"},   {"600036.SH", "600036", "招商银行", "SSE", "a-share"},
    {"300059.SZ", "300059", "东方财富", "SZSE", "a-share"},   {"688981.SH", "688981", "中芯国际", "SSE", "a-share"},
    {"000858.SZ", "000858", "五粮液", "SZSE", "a-share"},     {"600900.SH", "600900", "长江电力", "SSE", "a-share"},
    {"000333.SZ", "000333", "美的集团", "SZSE", "a-share"},   {"601899.SH", "601899", "紫金矿业", "SSE", "a-share"},
    {"002475.SZ", "002475", "立讯精密", "SZSE", "a-share"},   {"600276.SH", "600276", "恒瑞医药", "SSE", "a-share"},
    {"510300.SH", "510300", "沪深300ETF", "SSE", "fund-etf"},
};

// Lead bytes of U+3000 ... U+9FFF (CJK punctuation, kana, ideographs): no case.
bool caseless_lead(unsigned char c) { return c >= 0xE3 && c <= 0xE9; }

// A character with such a lead byte takes three bytes, so the two after it are skipped without
// being read. Text cut off inside a character fails the length test and takes the slow path: a
// lead byte at i = 0 in a two-byte text gives 0 + 2 >= 2.
bool only_ascii_or_caseless(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) continue;
    if (!caseless_lead(c) || i + 2 >= s.size()) return false;
    i += 2;
  }
  return true;
}

// "00700" gives "700" and "000" gives an empty text, which the TickerQuery constructor takes as
// having no digits to compare.
std::string strip_zeros(std::string_view s) {
  const std::size_t first = s.find_first_not_of('0');
  return first == std::string_view::npos ? std::string() : std::string(s.substr(first));
}

bool contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

}  // namespace

std::string unicode_lower(std::string_view s) {
  if (only_ascii_or_caseless(s)) return ascii_lower(s);
  // ICU appends to this string, so it has to start empty.
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size()))).toLower().toUTF8String(out);
  return out;
}

void merge_search_results(std::vector<TickerInfo>& target, const std::vector<TickerInfo>& incoming) {
  // Views into the target stay valid: its storage is reserved before any is taken.
  target.reserve(target.size() + incoming.size());
  std::unordered_set<std::string_view> seen;
  for (const auto& t : target) seen.insert(t.thscode);
  for (const auto& t : incoming) {
    if (seen.count(t.thscode)) continue;
    target.push_back(t);
    // The view is taken from the stored copy, and adding it here is what removes duplicates within
    // the incoming list itself.
    seen.insert(target.back().thscode);
  }
}

// " 00700 " gives upper_ "00700", no_zeros_ "700" and digits_ true. "000" leaves no_zeros_ empty
// and digits_ false; otherwise rank 1 would match any ticker made up of zeros.
TickerQuery::TickerQuery(std::string_view query) {
  const std::string_view q = trim_ws(query);
  upper_ = ascii_upper(q);
  lower_ = unicode_lower(q);
  no_zeros_ = strip_zeros(upper_);
  digits_ = !upper_.empty() && upper_.find_first_not_of("0123456789") == std::string::npos && !no_zeros_.empty();
}

namespace {

// Comparisons of a text folded byte by byte (ASCII letters only) against a query already
// folded the same way: no copies of the 30,000 entries a search may walk.
char ascii_up(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
char ascii_down(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Only s is folded here, so q must already be in the matching case. There is no bounds check:
// callers ensure that at + q.size() does not exceed s.size().
template <char (*Fold)(char)>
bool equal_at(std::string_view s, std::size_t at, std::string_view q) {
  for (std::size_t i = 0; i < q.size(); ++i)
    if (Fold(s[at + i]) != q[i]) return false;
  return true;
}
template <char (*Fold)(char)>
bool folded_equals(std::string_view s, std::string_view q) {
  return s.size() == q.size() && equal_at<Fold>(s, 0, q);
}
template <char (*Fold)(char)>
bool folded_starts(std::string_view s, std::string_view q) {
  return s.size() >= q.size() && equal_at<Fold>(s, 0, q);
}
// The last start tried is s.size() - q.size(). "XAAPL" with "AAP" allows starts 0 to 2 and matches
// at 1; an empty q matches at once.
template <char (*Fold)(char)>
bool folded_contains(std::string_view s, std::string_view q) {
  if (q.size() > s.size()) return false;
  for (std::size_t at = 0; at + q.size() <= s.size(); ++at)
    if (equal_at<Fold>(s, at, q)) return true;
  return false;
}

// Does the work of strip_zeros but returns a view into s, since rank calls it for entry after
// entry. The view is valid only as long as s is.
std::string_view without_zeros(std::string_view s) {
  const std::size_t first = s.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view() : s.substr(first);
}

}  // namespace

// The tests run from best to worst and the first hit returns, so an entry gets its best rank;
// reordering them changes the results. An empty query is a prefix of any text, so an entry with a
// code and a ticker then gets rank 2.
std::optional<int> TickerQuery::rank(const TickerInfo& t) const {
  const std::string_view T = t.ticker, C = t.thscode;
  if (folded_equals<ascii_up>(C, upper_) || folded_equals<ascii_up>(T, upper_)) return 0;
  // Only the ticker is compared, because a stripped code keeps its suffix: "700.HK" would not
  // equal "700".
  if (digits_ && folded_equals<ascii_up>(without_zeros(T), no_zeros_)) return 1;
  if (folded_starts<ascii_up>(T, upper_) || folded_starts<ascii_up>(C, upper_)) return 2;
  // Names of ASCII and CJK text fold byte by byte; others go through full lower-casing.
  std::string lowered;
  // N may be pointed at lowered below, so lowered is declared in the outer scope and must not
  // change while the lambdas use N.
  std::string_view N = t.name;
  // The name is examined only after the code and ticker tests have failed, which spares most of
  // the work for entries that match early.
  const bool bytewise = only_ascii_or_caseless(N);
  if (!bytewise) N = lowered = unicode_lower(N);
  auto name_equals = [&](std::string_view q) { return bytewise ? folded_equals<ascii_down>(N, q) : N == q; };
  auto name_starts = [&](std::string_view q) { return bytewise ? folded_starts<ascii_down>(N, q) : N.starts_with(q); };
  auto name_contains = [&](std::string_view q) {
    return bytewise ? folded_contains<ascii_down>(N, q) : contains(N, q);
  };
  if (name_equals(lower_)) return 3;
  if (name_starts(lower_)) return 4;
  if (folded_contains<ascii_up>(T, upper_) || folded_contains<ascii_up>(C, upper_)) return 5;
  if (name_contains(lower_)) return 6;
  return std::nullopt;
}

std::vector<TickerInfo> filter_tickers_by_query(std::span<const TickerInfo> list, std::string_view query,
                                                std::size_t limit) {
  std::vector<const TickerInfo*> entries;
  entries.reserve(list.size());
  // These pointers are needed only during the nested call; the result holds copies.
  for (const auto& t : list) entries.push_back(&t);
  return filter_tickers_by_query(std::span<const TickerInfo* const>(entries), query, limit);
}

std::vector<TickerInfo> filter_tickers_by_query(std::span<const TickerInfo* const> list, std::string_view query,
                                                std::size_t limit) {
  const TickerQuery q(query);
  struct Hit {
    int rank;
    const TickerInfo* entry;
  };
  std::vector<Hit> hits;
  for (const TickerInfo* t : list)
    if (auto r = q.rank(*t)) hits.push_back({*r, t});
  // All hits are sorted before the limit applies, since an entry late in the list may outrank the
  // early ones.
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.entry->ticker.size() != b.entry->ticker.size()) return a.entry->ticker.size() < b.entry->ticker.size();
    return a.entry->thscode < b.entry->thscode;
  });
  std::vector<TickerInfo> out;
  for (std::size_t i = 0; i < hits.size() && i < limit; ++i) out.push_back(*hits[i].entry);
  return out;
}

std::vector<TickerInfo> builtin_cn_tickers(std::string_view query) {
  const std::string l = unicode_lower(trim_ws(query));
  std::vector<TickerInfo> out;
  for (const auto& b : kBuiltinCn) {
    // This is a plain substring test without ranking, so "sh" matches every row whose code ends in
    // .SH.
    const bool match = l.empty() || contains(unicode_lower(b.thscode), l) || contains(unicode_lower(b.ticker), l) ||
                       contains(unicode_lower(b.name), l);
    if (match) out.push_back({b.thscode, b.ticker, b.name, b.exchange, b.asset_type, "CNY"});
  }
  return out;
}

// The list is built on the first call and lives until the program ends, so search_loaded_catalogue
// can hold pointers to its rows.
const std::vector<TickerInfo>& fallback_ticker_catalogue() {
  static const std::vector<TickerInfo> list{
      {"300750.SZ", "300750", "宁德时代", "SZSE", "a-share", "CNY"},
      {"600519.SH", "600519", "贵州茅台", "SSE", "a-share", "CNY"},
      {"000001.SZ", "000001", "平安银行", "SZSE", "a-share", "CNY"},
      {"510300.SH", "510300", "沪深300ETF", "SSE", "etf", "CNY"},
      {"00700.HK", "00700", "腾讯控股", "HKEX", "hk-stock", "HKD"},
      {"09988.HK", "09988", "阿里巴巴-W", "HKEX", "hk-stock", "HKD"},
      {"AAPL.US", "AAPL", "Apple Inc.", "US", "us-stock", "USD"},
      {"NVDA.US", "NVDA", "NVIDIA Corp.", "US", "us-stock", "USD"},
      {"MSFT.US", "MSFT", "Microsoft Corp.", "US", "us-stock", "USD"},
      {"TSLA.US", "TSLA", "Tesla Inc.", "US", "us-stock", "USD"},
  };
  return list;
}

std::string exchange_for_code(const std::optional<std::string>& exchange, std::string_view code) {
  std::string e;
  if (exchange) {
    // An exchange that is present but empty also counts as given: the result is then empty and the
    // suffix is not consulted.
    e = *exchange;
  } else if (code.size() >= 3) {
    // The suffix is compared before any upper-casing, so a code ending in ".sh" gives an empty
    // exchange.
    const std::string_view tail = code.substr(code.size() - 3);
    e = tail == ".SH" ? "SH" : tail == ".SZ" ? "SZ" : tail == ".BJ" ? "BJ" : "";
  }
  e = ascii_upper(e);
  if (e == "SSE" || e == "SH") return "SSE";
  if (e == "SZSE" || e == "SZ") return "SZSE";
  if (e == "BSE" || e == "BJ") return "BSE";
  return e;
}

}  // namespace quorvel
