#include "providers/fuyao/fuyao_history.hpp"

#include "async/join_all.hpp"
#include "market/candle_dedup.hpp"
#include "market/market.hpp"

namespace quorvel {

namespace {

std::string sent_adjustment(const std::string& adjust) {
  return adjust == "none" || adjust == "forward" || adjust == "backward" ? adjust : "forward";
}

}  // namespace

boost::asio::awaitable<Result<CandleList>> fetch_fuyao_history(const FuyaoClient& client, std::string api_key,
                                                               std::string thscode, std::string adjust,
                                                               std::int64_t start_ms, std::int64_t end_ms) {
  if (end_ms <= start_ms) co_return CandleList{};
  std::string path = is_fund_code(thscode) ? kFuyaoFundHistoryPath : kFuyaoStockHistoryPath;
  http::QueryPairs query{{"thscode", thscode},
                         {"interval", "1d"},
                         {"start", std::to_string(start_ms)},
                         {"end", std::to_string(end_ms)},
                         {"adjust", sent_adjustment(adjust)}};
  auto rows = co_await fuyao_get<RawCandle>(client, std::move(api_key), std::move(path), std::move(query));
  if (!rows) co_return Error{rows.error()};

  CandleList candles;
  candles.reserve(rows->item.size());
  for (const RawCandle& r : rows->item) {
    if (!r.open_price || !r.high_price || !r.low_price || !r.close_price) continue;
    if (!(*r.open_price > 0) || !(*r.close_price > 0)) continue;
    candles.push_back(Candle{r.date_ms / 1000, r.date_ms, *r.open_price, *r.high_price, *r.low_price, *r.close_price,
                             r.volume.value_or(0), r.turnover.value_or(0)});
  }
  sort_candles_by_date(candles);
  dedup_candles_by_date(candles);
  co_return candles;
}

boost::asio::awaitable<FuyaoChartEventData> fetch_fuyao_chart_event_data(const FuyaoClient& client, std::string api_key,
                                                                         std::string thscode) {
  auto factors = fuyao_get<RawCorporateAction>(client, api_key, kFuyaoAdjustmentFactorsPath, {{"thscode", thscode}});
  auto income = fuyao_get<RawIncomeStatement>(client, api_key, kFuyaoIncomeStatementsPath,
                                              {{"thscode", thscode}, {"period", "quarterly"}, {"limit", "20"}});
  auto both = co_await join_both(std::move(factors), std::move(income));
  co_return FuyaoChartEventData{std::move(both.first), std::move(both.second)};
}

}  // namespace quorvel
