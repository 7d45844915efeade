#include "providers/fuyao/fuyao_records.hpp"

#include <initializer_list>
#include <utility>

namespace quorvel {

namespace {

using json::JsonReader;

// The optional float fields of a row by key; every other key is skipped.
void read_floats(JsonReader& r, std::string_view key,
                 std::initializer_list<std::pair<std::string_view, std::optional<double>*>> fields) {
  for (const auto& [name, field] : fields) {
    if (key == name) {
      *field = r.read_opt_f64();
      return;
    }
  }
  r.skip();
}

}  // namespace

void read_fuyao_row(JsonReader& r, RawSnapshot& o) {
  r.read_object(
      [&](std::string_view key) {
        if (key == "thscode") {
          o.thscode = r.read_opt_string();
        } else if (key == "ticker") {
          o.ticker = r.read_opt_string();
        } else {
          read_floats(r, key,
                      {{"last_price", &o.last_price},
                       {"price_change", &o.price_change},
                       {"price_change_ratio_pct", &o.price_change_ratio_pct},
                       {"open_price", &o.open_price},
                       {"high_price", &o.high_price},
                       {"low_price", &o.low_price},
                       {"prev_price", &o.prev_price},
                       {"volume", &o.volume},
                       {"turnover", &o.turnover}});
        }
      },
      "struct RawSnapshot");
}

void read_fuyao_row(JsonReader& r, RawTicker& o) {
  const std::pair<std::string_view, std::optional<std::string>*> fields[] = {
      {"thscode", &o.thscode},   {"ticker", &o.ticker},         {"name", &o.name},
      {"exchange", &o.exchange}, {"asset_type", &o.asset_type}, {"currency", &o.currency}};
  r.read_object(
      [&](std::string_view key) {
        for (const auto& [name, field] : fields) {
          if (key == name) {
            *field = r.read_opt_string();
            return;
          }
        }
        r.skip();
      },
      "struct RawTicker");
}

void read_fuyao_row(JsonReader& r, RawCandle& o) {
  bool has_date = false;
  r.read_object(
      [&](std::string_view key) {
        if (key == "date_ms") {
          o.date_ms = r.read_i64();
          has_date = true;
        } else {
          read_floats(r, key,
                      {{"open_price", &o.open_price},
                       {"high_price", &o.high_price},
                       {"low_price", &o.low_price},
                       {"close_price", &o.close_price},
                       {"volume", &o.volume},
                       {"turnover", &o.turnover}});
        }
      },
      "struct RawCandle");
  if (!has_date) r.fail_missing("date_ms");
}

void read_fuyao_row(JsonReader& r, RawCorporateAction& o) {
  r.read_object(
      [&](std::string_view key) {
        if (key == "ex_date_ms") {
          o.ex_date_ms = r.read_opt_i64();
        } else {
          read_floats(r, key, {{"dividend_per_share", &o.dividend_per_share}, {"per_share_bonus", &o.per_share_bonus}});
        }
      },
      "struct RawCorporateAction");
}

void read_fuyao_row(JsonReader& r, RawIncomeStatement& o) {
  r.read_object(
      [&](std::string_view key) {
        if (key == "fiscal_year") {
          o.fiscal_year = r.read_opt_i32();
        } else if (key == "fiscal_period") {
          o.fiscal_period = r.read_opt_string();
        } else if (key == "report_date_ms") {
          o.report_date_ms = r.read_opt_i64();
        } else if (key == "period_end_ms") {
          o.period_end_ms = r.read_opt_i64();
        } else {
          read_floats(
              r, key,
              {{"operating_income", &o.operating_income}, {"net_profit", &o.net_profit}, {"basic_eps", &o.basic_eps}});
        }
      },
      "struct RawIncomeStatement");
}

void read_fuyao_row(JsonReader& r, nlohmann::json& out) { out = r.read_value(); }

}  // namespace quorvel
