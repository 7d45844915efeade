/*
 * Turns instrument codes into Tencent symbols, asks for their quotes chunk by chunk and gathers
 * the parsed results into one list. The symbol table built at the start of a fetch drives both
 * ends: its pairs fill the request paths, and the parser uses it to map each answered symbol back
 * to its code. Chunks run strictly one after another, and the first failed request ends the fetch.
 * The client is taken by reference, so it must outlive the coroutine, whereas the codes are taken
 * by value and belong to it.
 */
#include "providers/tencent/tencent_client.hpp"

#include "market/market.hpp"
#include "providers/http/body_decoding.hpp"
#include "providers/tencent/tencent_parsers.hpp"
#include "providers/wire/service_http.hpp"
#include "util/text.hpp"

namespace quorvel {

namespace {

constexpr std::string_view kClientName = "TencentQuoteClient";

// Explicit ranges keep the result independent of the locale; a byte of a multi-byte UTF-8
// character fails them. An empty text is refused too.
bool is_ascii_alnum(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

}  // namespace

Result<TencentQuoteClient> build_tencent_client(const TencentSettings& s) {
  const wire::ServiceProfile profile{kClientName, s.connect_timeout, s.total_timeout, TENCENT_USER_AGENT};
  auto quote = wire::build_service_http(profile, "tencent", s.quote_base_url);
  if (!quote) return Error{quote.error()};
  auto kline = wire::build_service_http(profile, "tencent_kline", s.kline_base_url);
  if (!kline) return Error{kline.error()};
  auto minute = wire::build_service_http(profile, "sina_cn_minute", s.sina_cn_minute_base_url);
  if (!minute) return Error{minute.error()};
  // The referer goes out with each quote request, so a value unfit for a header is refused here,
  // before a client exists.
  if (auto ok = http::check_header({"Referer", s.referer}); !ok)
    return err("failed to build the HTTP client of TencentQuoteClient: " + ok.error());
  return TencentQuoteClient{std::move(*quote), std::move(*kline), std::move(*minute), s.referer};
}

std::optional<std::string> to_tencent_symbol(std::string_view code) {
  const std::string c = normalize_code(code);
  // Splits at the first dot, so "A.B.SH" has the suffix "B.SH" and no symbol; a leading dot would
  // leave an empty ticker.
  const std::size_t dot = c.find('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  std::string ticker = c.substr(0, dot);
  const std::string suffix = c.substr(dot + 1);
  // A comma separates symbols in the request path, so a ticker containing one would ask for an
  // extra symbol.
  if (!is_ascii_alnum(ticker)) return std::nullopt;
  if (suffix == "SH") return "sh" + ticker;
  if (suffix == "SZ") return "sz" + ticker;
  if (suffix == "BJ") return "bj" + ticker;
  if (suffix == "HK") {
    const bool digits = ticker.find_first_not_of("0123456789") == std::string::npos;
    // "700.HK" gets 5 - 3 = 2 zeros and becomes "hk00700"; a ticker with letters is left at its
    // length.
    if (digits && ticker.size() < 5) ticker.insert(0, 5 - ticker.size(), '0');
    return "hk" + ticker;
  }
  return std::nullopt;
}

boost::asio::awaitable<Result<std::vector<QuoteSnapshot>>> fetch_tencent_quotes(const TencentQuoteClient& client,
                                                                                std::vector<std::string> codes) {
  TencentSymbolTable table;
  for (const auto& code : codes)
    if (auto symbol = to_tencent_symbol(code)) table.add(std::move(*symbol), normalize_code(code));
  std::vector<QuoteSnapshot> quotes;
  // Having nothing to ask for is a success with an empty list, unlike the failure at the end,
  // where symbols were asked for and none was read.
  if (table.empty()) co_return quotes;

  const auto& pairs = table.pairs();
  for (std::size_t start = 0; start < pairs.size(); start += TENCENT_QUOTE_CHUNK) {
    std::string path(TENCENT_QUOTE_PATH);
    // Caps the last chunk: 130 symbols go out as 60, 60 and 10.
    const std::size_t end = std::min(pairs.size(), start + TENCENT_QUOTE_CHUNK);
    for (std::size_t i = start; i < end; ++i) {
      if (i > start) path += ',';
      path += pairs[i].first;
    }
    // (g++ 12: braced lists inside a co_await expression do not compile; name them first.)
    std::vector<http::Header> headers{{"Referer", client.referer}};
    auto r = wire::answered(co_await client.quote_http.get(std::move(path), http::QueryPairs{}, std::move(headers)),
                            {"腾讯实时行情请求失败", "腾讯实时行情 HTTP", "读取腾讯实时行情响应失败"});
    // Quotes from earlier chunks are dropped here: the caller gets either the whole run or one
    // error.
    if (!r) co_return Error{r.error()};
    // Always GB18030, whatever the answer's label says: the body is GBK, and a name
    // whose second byte is '~' read any other way splits and moves every later field.
    auto chunk = parse_tencent_quotes(http::decode_to_utf8(r->body, "gb18030"), table);
    quotes.insert(quotes.end(), std::make_move_iterator(chunk.begin()), std::make_move_iterator(chunk.end()));
  }
  // Only a fetch without a single quote fails; symbols that were skipped or left unanswered are
  // simply absent from the list.
  if (quotes.empty()) co_return err("腾讯实时行情未返回有效数据");
  co_return quotes;
}

}  // namespace quorvel
