#pragma once
// Large TickFlow answers in the wire format, made up for tests and benchmarks.

#include <cstdint>
#include <string>

#include <fmt/format.h>

namespace quorvel::testing {

// An exchange's instrument list of n rows ("600000.SH" ... for SH), every few a fund or an
// index, with the ignored fields a real list carries.
inline std::string instrument_list_body(const std::string& exchange, int n) {
  std::string out = fmt::format(R"({{"code":0,"total":{},"data":[)", n);
  out.reserve(static_cast<std::size_t>(n) * 140);
  const char* types[] = {"stock", "stock", "stock", "ETF", "Index", "stock", "CB"};
  for (int i = 0; i < n; ++i) {
    const std::string code = exchange == "US"   ? fmt::format("T{:05}", i)
                             : exchange == "HK" ? fmt::format("{:05}", i)
                                                : fmt::format("{:06}", 600000 + i);
    if (i) out += ',';
    fmt::format_to(
        std::back_inserter(out),
        R"({{"symbol":"{}.{}","exchange":"{}","code":"{}","name":"示例证券{}号","type":"{}","list_date":"2001-08-27","currency":"CNY"}})",
        code, exchange, exchange == "US" ? "NASDAQ" : exchange, code, i, types[i % 7]);
  }
  out += "]}";
  return out;
}

// One symbol's n daily bars, column-wise.
inline std::string kline_body(int n) {
  std::string ts, open, high, low, close, volume, amount;
  const std::int64_t day = 86'400'000;
  for (int i = 0; i < n; ++i) {
    const char* sep = i ? "," : "";
    const double c = 1000.0 + (i % 97) * 1.37 + i * 0.01;
    fmt::format_to(std::back_inserter(ts), "{}{}", sep, 1'500'000'000'000 + i * day);
    fmt::format_to(std::back_inserter(open), "{}{:.2f}", sep, c - 3.21);
    fmt::format_to(std::back_inserter(high), "{}{:.2f}", sep, c + 8.5);
    fmt::format_to(std::back_inserter(low), "{}{:.2f}", sep, c - 9.75);
    fmt::format_to(std::back_inserter(close), "{}{:.2f}", sep, c);
    fmt::format_to(std::back_inserter(volume), "{}{:.2f}", sep, 28101.5 + i);
    fmt::format_to(std::back_inserter(amount), "{}{:.1f}", sep, 4131234567.5 + i * 1000.0);
  }
  return fmt::format(
      R"({{"code":0,"message":"ok","data":{{"symbol":"600519.SH","period":"1d","timestamp":[{}],"open":[{}],"high":[{}],"low":[{}],"close":[{}],"volume":[{}],"amount":[{}]}}}})",
      ts, open, high, low, close, volume, amount);
}

}  // namespace quorvel::testing
