#pragma once
// The rows the Fuyao data API sends inside "item", and their readers. Every field is
// optional (absent or null: none) except RawCandle's date_ms; keys are exact, unknown keys
// are ignored, and a repeated key or a value of the wrong JSON type fails the whole answer.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "json/json_reader.hpp"

namespace quorvel {

// One live quote of the snapshot requests.
struct RawSnapshot {
  std::optional<std::string> thscode;
  std::optional<std::string> ticker;
  std::optional<double> last_price;
  std::optional<double> price_change;
  std::optional<double> price_change_ratio_pct;
  std::optional<double> open_price;
  std::optional<double> high_price;
  std::optional<double> low_price;
  std::optional<double> prev_price;
  std::optional<double> volume;
  std::optional<double> turnover;
};

// One instrument of the ticker search.
struct RawTicker {
  std::optional<std::string> thscode;
  std::optional<std::string> ticker;
  std::optional<std::string> name;
  std::optional<std::string> exchange;
  std::optional<std::string> asset_type;
  std::optional<std::string> currency;
};

// One daily bar of the history requests; a row without date_ms fails the answer.
struct RawCandle {
  std::int64_t date_ms = 0;
  std::optional<double> open_price;
  std::optional<double> high_price;
  std::optional<double> low_price;
  std::optional<double> close_price;
  std::optional<double> volume;
  std::optional<double> turnover;
};

// One row of the adjustment-factor request.
struct RawCorporateAction {
  std::optional<std::int64_t> ex_date_ms;
  std::optional<double> dividend_per_share;  // yuan per share
  std::optional<double> per_share_bonus;     // bonus and transferred shares per share
};

// One quarterly income statement.
struct RawIncomeStatement {
  std::optional<std::int32_t> fiscal_year;
  std::optional<std::string> fiscal_period;
  std::optional<std::int64_t> report_date_ms;
  std::optional<std::int64_t> period_end_ms;
  std::optional<double> operating_income;  // yuan
  std::optional<double> net_profit;        // yuan
  std::optional<double> basic_eps;
};

// Row readers (throw json::JsonReadError). The untyped form reads any value.
void read_fuyao_row(json::JsonReader& r, RawSnapshot& out);
void read_fuyao_row(json::JsonReader& r, RawTicker& out);
void read_fuyao_row(json::JsonReader& r, RawCandle& out);
void read_fuyao_row(json::JsonReader& r, RawCorporateAction& out);
void read_fuyao_row(json::JsonReader& r, RawIncomeStatement& out);
void read_fuyao_row(json::JsonReader& r, nlohmann::json& out);

}  // namespace quorvel
