#pragma once
// The Fuyao operations of more than one row: the daily bars of one A-share instrument
// (the "fuyao" daily provider) and the two requests behind the chart's dividend and
// earnings markers.

#include <cstdint>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "market/candle.hpp"
#include "providers/fuyao/fuyao_get.hpp"
#include "util/result.hpp"

namespace quorvel {

inline constexpr const char* kFuyaoStockHistoryPath = "/api/a-share/prices/historical";
inline constexpr const char* kFuyaoFundHistoryPath = "/api/fund/market/historical";
inline constexpr const char* kFuyaoAdjustmentFactorsPath = "/api/a-share/corporate-actions/adjustment-factors";
inline constexpr const char* kFuyaoIncomeStatementsPath = "/api/a-share/financials/income-statements";

// Daily bars between start_ms and end_ms, ascending, one per date (the first row of a date
// in the service's order wins); rows without all four prices or with a non-positive open
// or close are dropped. end_ms <= start_ms answers an empty list unsent. An adjustment
// other than exactly "none", "forward" or "backward" is sent as "forward". Failures are
// the texts of fuyao_get unchanged.
boost::asio::awaitable<Result<CandleList>> fetch_fuyao_history(const FuyaoClient& client, std::string api_key,
                                                               std::string thscode, std::string adjust,
                                                               std::int64_t start_ms, std::int64_t end_ms);

// Both outcomes of the chart-event requests, sent at the same time; one failing neither
// stops nor cancels the other.
struct FuyaoChartEventData {
  Result<ItemsContainer<RawCorporateAction>> adjustment_factors;
  Result<ItemsContainer<RawIncomeStatement>> income_statements;
};

// `thscode` is passed on as given.
boost::asio::awaitable<FuyaoChartEventData> fetch_fuyao_chart_event_data(const FuyaoClient& client, std::string api_key,
                                                                         std::string thscode);

}  // namespace quorvel
