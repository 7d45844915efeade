/*
 * Builds quotes from daily bars, one batch request per chunk of codes. Each answer is looked up
 * code by code, so the quotes follow the order of the list passed in and not that of the answer.
 */
#include "providers/tickflow/batch_close.hpp"

#include <fmt/format.h>

#include "market/quote_from_bars.hpp"
#include "providers/http/body_decoding.hpp"
#include "providers/tickflow/kline_zip.hpp"

namespace quorvel {

boost::asio::awaitable<Result<std::vector<QuoteSnapshot>>> fetch_tickflow_batch_close(const TickFlowClient& client,
                                                                                      std::vector<std::string> codes) {
  std::vector<QuoteSnapshot> quotes;
  // Chunks are half-open ranges: 61 codes give 0 to 60 and 60 to 61.
  for (std::size_t begin = 0; begin < codes.size(); begin += kBatchCloseChunk) {
    const std::size_t end = std::min(codes.size(), begin + kBatchCloseChunk);
    std::string symbols;
    for (std::size_t i = begin; i < end; ++i) {
      if (i > begin) symbols += ',';
      symbols += codes[i];
    }
    http::QueryPairs query{{"symbols", std::move(symbols)}, {"period", "1d"}, {"count", "2"}, {"adjust", "forward"}};
    auto response = co_await client.web_client.get("/klines/batch", std::move(query));
    // A request that got no response is told apart from an HTTP error status, and the response is
    // not read before this check.
    if (!response) co_return err(fmt::format("TickFlow 批量收盘行情请求失败: {}", response.error()));
    if (!response->success())
      co_return err(
          fmt::format("TickFlow 批量收盘行情 HTTP {}: {}", response->status, http::body_excerpt(response->body)));
    auto answer = parse_batch_kline_response(response->body);
    if (!answer) co_return err(fmt::format("解析 TickFlow 批量收盘行情失败: {}", answer.error()));
    // An answer without data leaves this chunk without quotes but does not fail the call.
    if (!answer->data) continue;
    // A code listed twice in a chunk gets two quotes.
    for (std::size_t i = begin; i < end; ++i) {
      const auto it = answer->data->find(codes[i]);
      if (it == answer->data->end()) continue;
      const CandleList candles = zip_kline_columns(codes[i], it->second);
      if (!candles.empty()) quotes.push_back(quote_from_bars(codes[i], candles, QuoteRounding::AsIs));
    }
  }
  co_return quotes;
}

}  // namespace quorvel
