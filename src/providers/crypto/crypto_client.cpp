/*
 * Fetches crypto candles and quotes over HTTP from Binance and OKX and turns the replies into the
 * program's own types. Candle requests try Binance first and fall back to OKX, reporting each
 * outcome to the shared provider health, which in turn decides whether Binance is tried at all.
 * The ticker functions each ask one service and leave any fallback to the caller. Symbols are
 * brought to one plain form first, from which the OKX form is derived. Failures come back as text
 * in the Result.
 */
#include "providers/crypto/crypto_client.hpp"

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "providers/crypto/crypto_parsers.hpp"
#include "providers/wire/service_http.hpp"
#include "providers/wire/wire_json.hpp"
#include "providers/wire/wire_lines.hpp"
#include "util/text.hpp"

namespace quorvel {

namespace {

constexpr std::string_view kClientName = "CryptoClient";

// One timeframe in the spelling of each service; they differ in the case of hours and days.
struct Interval {
  const char* binance;
  const char* okx;
};

// Any timeframe not listed gets daily bars, so "1w" yields "1d" and "1D" rather than an error.
Interval interval_of(std::string_view tf) {
  if (tf == "1m") return {"1m", "1m"};
  if (tf == "5m") return {"5m", "5m"};
  if (tf == "15m") return {"15m", "15m"};
  if (tf == "30m") return {"30m", "30m"};
  if (tf == "60m") return {"1h", "1H"};
  return {"1d", "1D"};
}

// The Binance kline attempt: bars, or the failure text (an empty list: no usable row).
boost::asio::awaitable<Result<CandleList>> binance_klines(const CryptoClient& client, const std::string& code,
                                                          const char* interval, std::uint64_t limit,
                                                          std::optional<std::int64_t> end_time) {
  http::QueryPairs q{
      {"symbol", normalize_crypto_symbol(code)}, {"interval", interval}, {"limit", std::to_string(limit)}};
  if (end_time) q.emplace_back("endTime", std::to_string(*end_time));
  auto r = wire::answered(co_await client.binance_http.get(std::string(BINANCE_KLINES_PATH), std::move(q)),
                          {"Binance K 线请求失败", "Binance K 线 HTTP", "解析 Binance K 线失败"});
  if (!r) co_return Error{r.error()};
  auto bars = parse_binance_klines(r->body);
  if (!bars) co_return err("解析 Binance K 线失败: " + bars.error());
  co_return bars;
}

// code and client are held by reference across the awaits, so the caller has to keep both alive
// until this finishes, as fetch_crypto_candles does by awaiting it directly.
boost::asio::awaitable<Result<CandleList>> okx_candles(const CryptoClient& client, const std::string& code,
                                                       const char* bar, std::uint64_t limit,
                                                       std::optional<std::int64_t> end_time) {
  // An end time means paging back, which goes to the history path. OKX's "after" asks for rows
  // older than the given time and so plays the part of Binance's endTime.
  const std::string_view path = end_time ? OKX_HISTORY_CANDLES_PATH : OKX_CANDLES_PATH;
  http::QueryPairs q{{"instId", to_okx_inst_id(code)}, {"bar", bar}, {"limit", std::to_string(limit)}};
  if (end_time) q.emplace_back("after", std::to_string(*end_time));
  auto r = wire::answered(co_await client.okx_http.get(std::string(path), std::move(q)),
                          {"OKX K 线请求失败", "OKX K 线 HTTP", "解析 OKX K 线失败"});
  if (!r) co_return Error{r.error()};
  auto answer = wire::parse_json(r->body);
  if (!answer) co_return err("解析 OKX K 线失败: " + answer.error());
  const nlohmann::json* data = wire::json_member(*answer, "data");
  // A reply without a data array is an error, whereas an empty array goes on to the parser.
  if (data == nullptr || !data->is_array()) co_return err("OKX 返回空数据");
  co_return parse_okx_candle_rows(*data);
}

}  // namespace

// Both services must build; if either fails, its error is returned and there is no client.
Result<CryptoClient> build_crypto_client(const CryptoSettings& s) {
  // One total time-out; connecting has no limit of its own beyond it.
  const wire::ServiceProfile profile{kClientName, s.total_timeout, s.total_timeout, CRYPTO_USER_AGENT};
  auto binance = wire::build_service_http(profile, "binance", s.binance_base_url);
  if (!binance) return Error{binance.error()};
  auto okx = wire::build_service_http(profile, "okx", s.okx_base_url);
  if (!okx) return Error{okx.error()};
  return CryptoClient{std::move(*binance), std::move(*okx)};
}

std::string normalize_crypto_symbol(std::string_view code) {
  // Upper case comes first so that a lower-case suffix is recognised too: " btc-usdt.crypto "
  // becomes "BTCUSDT.CRYPTO" with its dash, then "BTC-USDT", then "BTCUSDT".
  std::string s = ascii_upper(trim_ws(code));
  while (s.ends_with(".CRYPTO")) s.resize(s.size() - 7);
  std::erase_if(s, [](char c) { return c == '-' || c == '/'; });
  return s;
}

std::string to_okx_inst_id(std::string_view code) {
  const std::string s = normalize_crypto_symbol(code);
  // Splits at a known quote currency: "ETHBTC" gives "ETH-BTC". The size check leaves a bare "BTC"
  // whole instead of producing "-BTC", and an unknown ending returns the symbol without a dash.
  for (std::string_view quote : {"USDT", "USDC", "BTC", "ETH", "USD"})
    if (s.size() > quote.size() && s.ends_with(quote))
      return s.substr(0, s.size() - quote.size()) + "-" + std::string(quote);
  return s;
}

// client and health are references and must outlive the coroutine; the strings are its own copies.
// served_by may be null and is written only on success.
boost::asio::awaitable<Result<CandleList>> fetch_crypto_candles(const CryptoClient& client, std::string code,
                                                                std::string timeframe, std::uint64_t limit,
                                                                std::optional<std::int64_t> end_time,
                                                                ProviderHealth& health, std::string* served_by) {
  // A limit of 3 becomes 10 and one of 5000 becomes 1000.
  const std::uint64_t bounded = std::clamp<std::uint64_t>(limit, 10, 1000);
  const Interval interval = interval_of(timeframe);

  // Three cases lead on to OKX: Binance marked unavailable, a failed request, and an empty list.
  // The empty list is recorded neither as a failure nor as a success.
  if (health.is_available("binance")) {
    const auto start = std::chrono::steady_clock::now();
    auto bars = co_await binance_klines(client, code, interval.binance, bounded, end_time);
    if (!bars) {
      health.record_failure("binance", std::nullopt, bars.error());
      // The code is the caller's; control characters are blanked so it stays one line.
      std::fprintf(stderr, "binance %s klines failed for %s, trying OKX: %s\n", interval.binance,
                   wire::printable_line(code).c_str(), bars.error().c_str());
    } else if (!bars->empty()) {
      health.record_success("binance", std::nullopt, elapsed_ms(start));
      if (served_by) *served_by = "binance";
      co_return std::move(*bars);
    }
  }

  // The clock restarts here so that time lost on Binance is not charged to OKX. OKX is the last
  // resort and is asked without checking its health.
  const auto start = std::chrono::steady_clock::now();
  // OKX gets at most 300, so a caller asking for 1000 bars may receive fewer after a fallback.
  auto bars = co_await okx_candles(client, code, interval.okx, std::min<std::uint64_t>(bounded, 300), end_time);
  if (!bars) {
    health.record_failure("okx", std::nullopt, bars.error());
    co_return err(bars.error());
  }
  // Unlike with Binance, an empty list counts as a success here and is returned as it is.
  health.record_success("okx", std::nullopt, elapsed_ms(start));
  if (served_by) *served_by = "okx";
  co_return std::move(*bars);
}

boost::asio::awaitable<Result<std::vector<QuoteSnapshot>>> fetch_binance_tickers(const CryptoClient& client,
                                                                                 std::vector<std::string> codes) {
  nlohmann::json symbols = nlohmann::json::array();
  for (const auto& c : codes) symbols.push_back(normalize_crypto_symbol(c));
  // The symbols travel as one compact JSON array, such as ["BTCUSDT","ETHUSDT"]. The replace
  // handler substitutes invalid UTF-8 in a caller's code, where the default would throw.
  http::QueryPairs q{{"symbols", symbols.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)}};
  auto r = wire::answered(co_await client.binance_http.get(std::string(BINANCE_TICKER_PATH), std::move(q)),
                          {"Binance 快照请求失败", "Binance 快照 HTTP", "解析 Binance 快照失败"});
  if (!r) co_return Error{r.error()};
  auto answer = wire::parse_json(r->body);
  if (!answer) co_return err("解析 Binance 快照失败: " + answer.error());
  // Valid JSON of another shape, such as an error object, is refused here before the parser sees
  // it.
  if (!answer->is_array()) co_return err("解析 Binance 快照失败: expected an array");
  co_return parse_binance_tickers(*answer);
}

boost::asio::awaitable<Result<QuoteSnapshot>> fetch_okx_ticker(const CryptoClient& client, std::string code) {
  http::QueryPairs q{{"instId", to_okx_inst_id(code)}};
  auto r = wire::answered(co_await client.okx_http.get(std::string(OKX_TICKER_PATH), std::move(q)),
                          {"OKX 快照请求失败", "OKX 快照 HTTP", "解析 OKX 快照失败"});
  if (!r) co_return Error{r.error()};
  auto answer = wire::parse_json(r->body);
  if (!answer) co_return err("解析 OKX 快照失败: " + answer.error());
  // The parser is given the caller's spelling of the code, not the OKX form used in the request.
  co_return parse_okx_ticker(*answer, code);
}

}  // namespace quorvel
