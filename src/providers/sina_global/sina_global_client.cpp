#include "providers/sina_global/sina_global_client.hpp"

#include "market/provider_error.hpp"

#include "providers/sina_global/sina_global_parsers.hpp"
#include "providers/wire/service_http.hpp"

namespace quorvel {

namespace {

constexpr std::string_view kProvider = "sina_global";
constexpr std::string_view kClientName = "SinaGlobalClient";

}  // namespace

Result<SinaGlobalClient> build_sina_global_client(const SinaGlobalSettings& s) {
  // One total time-out; connecting has no limit of its own beyond it.
  const wire::ServiceProfile profile{kClientName, s.total_timeout, s.total_timeout, SINA_USER_AGENT};
  auto quote = wire::build_service_http(profile, "sina_global", s.quote_base_url);
  if (!quote) return Error{quote.error()};
  auto forex = wire::build_service_http(profile, "sina_forex", s.forex_base_url);
  if (!forex) return Error{forex.error()};
  auto futures = wire::build_service_http(profile, "sina_futures", s.futures_base_url);
  if (!futures) return Error{futures.error()};
  if (auto ok = http::check_header({"Referer", s.referer}); !ok)
    return err("failed to build the HTTP client of SinaGlobalClient: " + ok.error());
  return SinaGlobalClient{std::move(*quote), std::move(*forex), std::move(*futures), s.referer};
}

boost::asio::awaitable<Result<std::vector<QuoteSnapshot>>> fetch_sina_global_snapshots(const SinaGlobalClient& client,
                                                                                       std::vector<std::string> codes,
                                                                                       ProviderHealth& health) {
  SinaQuoteSymbolMap map;
  for (const auto& code : codes)
    if (const GlobalInstrument* row = global_instrument_for_code(code)) map.add(*row);
  if (map.empty()) co_return std::vector<QuoteSnapshot>{};

  const auto start = std::chrono::steady_clock::now();
  std::string path(SINA_QUOTE_PATH);
  for (std::size_t i = 0; i < map.symbols().size(); ++i) {
    if (i) path += ',';
    path += map.symbols()[i];
  }
  std::vector<http::Header> headers{{"Referer", client.referer}};
  wire::RequestFailure failure = wire::RequestFailure::None;
  auto r = wire::answered(co_await client.quote_http.get(std::move(path), http::QueryPairs{}, std::move(headers)),
                          {"新浪外汇/黄金实时请求失败", "新浪外汇/黄金实时 HTTP", "读取新浪外汇/黄金实时响应失败"},
                          &failure);
  if (!r) {
    // A status outside 200-299 and a request that timed out count; other unsent requests
    // and unread bodies do not.
    const bool timed_out = classify_provider_error(r.error()).kind == ProviderErrorKind::Timeout;
    if (failure == wire::RequestFailure::Status || timed_out) health.record_failure(kProvider, std::nullopt, r.error());
    co_return Error{r.error()};
  }
  // The names are taken from the table, never from the answer: lossy UTF-8 is enough.
  auto quotes = parse_sina_hq_quotes(r->text_lossy_utf8(), map);
  if (quotes.empty()) {
    std::string text = "新浪外汇/黄金实时接口未返回有效数据";
    health.record_failure(kProvider, std::nullopt, text);
    co_return err(std::move(text));
  }
  health.record_success(kProvider, std::nullopt, elapsed_ms(start));
  co_return quotes;
}

}  // namespace quorvel
