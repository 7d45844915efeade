#pragma once
// The JSON answers of the TickFlow free API and their readers. Keys not listed are
// ignored; a repeated key, a missing required key or a value of another JSON type (a null
// or text inside a bar column included) makes the whole answer unreadable. Readers answer
// the value or the reading error's text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "util/result.hpp"

namespace quorvel {

// Column-wise bars: one bar per index across the seven arrays (absent: empty).
struct KlineData {
  std::vector<std::int64_t> timestamp;  // Unix milliseconds
  std::vector<double> open, high, low, close;
  std::vector<double> volume;
  std::vector<double> amount;  // traded value
};

// Answer of "/klines".
struct SingleKlineResponse {
  std::optional<KlineData> data;
  std::optional<std::string> message;
};

// Answer of "/klines/batch": the bars of each requested symbol.
struct BatchKlineResponse {
  std::optional<std::unordered_map<std::string, KlineData>> data;
};

struct ExchangeSummary {
  std::string exchange;
  std::uint64_t count = 0;  // instruments listed on the exchange
};

// Answer of "/exchanges" ("data" required).
struct ExchangesResponse {
  std::vector<ExchangeSummary> data;
};

// One row of an exchange's instrument list.
struct RawInstrument {
  std::string symbol;    // becomes the thscode
  std::string exchange;  // the row's exchange code (may be empty)
  std::string code;      // becomes the ticker
  std::string name;      // absent: empty
  std::string type;      // TickFlow's instrument type; absent: empty

  bool operator==(const RawInstrument&) const = default;
};

// Answer of "/exchanges/{code}/instruments" ("data" absent: empty).
struct ExchangeInstrumentsResponse {
  std::vector<RawInstrument> data;
};

// Each reads one whole body: exactly one JSON value, nothing but white space after it.
Result<SingleKlineResponse> parse_single_kline_response(std::string_view body);
Result<BatchKlineResponse> parse_batch_kline_response(std::string_view body);
Result<ExchangesResponse> parse_exchanges_response(std::string_view body);
Result<ExchangeInstrumentsResponse> parse_exchange_instruments_response(std::string_view body);

}  // namespace quorvel
