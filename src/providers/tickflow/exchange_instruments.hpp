#pragma once
// The download of one exchange's instrument list, with one retry.

#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "providers/tickflow/tickflow_client.hpp"
#include "providers/tickflow/tickflow_records.hpp"
#include "util/result.hpp"

namespace quorvel {

inline constexpr std::chrono::milliseconds kExchangeListRetryPause{350};

// The exchange code with its outcome.
struct ExchangeInstruments {
  std::string exchange;
  Result<std::vector<RawInstrument>> outcome;
};

// GET "{base}/exchanges/{exchange}/instruments"; after a failed attempt, a pause of 350 ms
// and a second attempt, whose outcome counts. The rows come as listed. Failures:
// "拉取 {} 标的列表失败: {}", "拉取 {} 标的列表 HTTP {}", "解析 {} 标的列表失败: {}",
// "{} 标的列表返回为空".
boost::asio::awaitable<ExchangeInstruments> fetch_exchange_instruments(const TickFlowClient& client,
                                                                       std::string exchange);

}  // namespace quorvel
