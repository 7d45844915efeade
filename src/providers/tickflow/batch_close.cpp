#include "providers/tickflow/batch_close.hpp"

#include <cmath>

#include <fmt/format.h>

#include "providers/http/body_decoding.hpp"
#include "providers/tickflow/kline_zip.hpp"

namespace quorvel {

namespace {

QuoteSnapshot quote_of(const std::string& code, const CandleList& candles) {
  const Candle& last = candles.back();
  const double prev = candles.size() >= 2 ? candles[candles.size() - 2].close : last.open;
  QuoteSnapshot q;
  q.thscode = code;
  q.ticker = code.substr(0, code.find('.'));
  q.last_price = last.close;
  q.price_change = last.close - prev;
  q.price_change_ratio_pct = std::fabs(prev) > 1e-9 ? q.price_change / prev * 100 : 0.0;
  q.open_price = last.open;
  q.high_price = last.high;
  q.low_price = last.low;
  q.prev_price = prev;
  q.volume = last.volume;
  q.turnover = last.turnover;
  q.timestamp = last.date_ms;
  return q;
}

}  // namespace

boost::asio::awaitable<Result<std::vector<QuoteSnapshot>>> fetch_tickflow_batch_close(
    const TickFlowClient& client, std::vector<std::string> codes) {
  std::vector<QuoteSnapshot> quotes;
  for (std::size_t begin = 0; begin < codes.size(); begin += kBatchCloseChunk) {
    const std::size_t end = std::min(codes.size(), begin + kBatchCloseChunk);
    std::string symbols;
    for (std::size_t i = begin; i < end; ++i) {
      if (i > begin) symbols += ',';
      symbols += codes[i];
    }
    http::QueryPairs query{{"symbols", std::move(symbols)}, {"period", "1d"}, {"count", "2"}, {"adjust", "forward"}};
    auto response = co_await client.web_client.get("/klines/batch", std::move(query));
    if (!response) co_return err(fmt::format("TickFlow 批量收盘行情请求失败: {}", response.error()));
    if (!response->success())
      co_return err(fmt::format("TickFlow 批量收盘行情 HTTP {}: {}", response->status, http::body_excerpt(response->body)));
    auto answer = parse_batch_kline_response(response->body);
    if (!answer) co_return err(fmt::format("解析 TickFlow 批量收盘行情失败: {}", answer.error()));
    if (!answer->data) continue;
    for (std::size_t i = begin; i < end; ++i) {
      const auto it = answer->data->find(codes[i]);
      if (it == answer->data->end()) continue;
      const CandleList candles = zip_kline_columns(codes[i], it->second);
      if (!candles.empty()) quotes.push_back(quote_of(codes[i], candles));
    }
  }
  co_return quotes;
}

}  // namespace quorvel
