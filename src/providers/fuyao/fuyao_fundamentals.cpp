/*
 * Collects one instrument's fundamentals and shapes loosely typed JSON into a FundamentalOverview.
 * Fund codes are answered at once; for other codes fill_overview runs four requests together, then
 * asks for the indicators of the period named by the first income row. The row readers accept
 * several key names per figure and turn missing or unusable values into empty optionals, so one
 * bad field does not lose the rest. Failure texts are gathered along the way, and the end decides
 * whether they become the note.
 */
#include "providers/fuyao/fuyao_fundamentals.hpp"

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "async/join_all.hpp"
#include "json/json_writer.hpp"
#include "market/china_time.hpp"
#include "market/market.hpp"
#include "providers/fuyao/fuyao_get.hpp"
#include "util/number_reading.hpp"
#include "util/text.hpp"

namespace quorvel {

namespace {

using Json = nlohmann::json;
using Keys = std::vector<std::string_view>;

// One displayed figure: its label and the key names it may appear under, in order of preference,
// since first_number stops at the first usable one.
struct Metric {
  const char* label;
  Keys keys;
};

const Metric kIncomeMetrics[] = {
    {"营业收入", {"operating_income", "total_operating_revenue", "total_revenue", "revenue"}},
    {"营业利润", {"operating_profit"}},
    {"归母净利润", {"net_profit_attributable_to_parent", "parent_net_profit", "net_profit_parent", "net_profit"}},
    {"基本每股收益", {"basic_eps", "eps"}},
};
const Metric kBalanceMetrics[] = {
    {"总资产", {"assets_total", "total_assets"}},
    {"总负债", {"total_debt", "total_liabilities", "liabilities_total"}},
    {"股东权益", {"holder_equity_total", "total_equity_attributable_to_parent", "total_equity"}},
    {"货币资金", {"cash", "monetary_funds", "cash_and_cash_equivalents"}},
};
const Metric kCashflowMetrics[] = {
    {"经营现金流", {"act_cash_flow_net", "net_cash_flows_from_operating_activities", "operating_cash_flow"}},
    {"投资现金流", {"invest_cash_flow_net", "net_cash_flows_from_investing_activities", "investing_cash_flow"}},
    {"筹资现金流", {"financing_cash_flow_net", "net_cash_flows_from_financing_activities", "financing_cash_flow"}},
    {"现金净增加额", {"cash_equivalents_net_addition"}},
};

const Keys kBasisRevenueKeys = {"operating_income", "total_operating_revenue", "total_revenue", "revenue"};
// Ends with operating_profit, which the displayed net profit does not accept, so the basis can
// hold a profit even when no net profit is given.
const Keys kBasisNetProfitKeys = {"net_profit_attributable_to_parent", "parent_net_profit", "net_profit_parent",
                                  "net_profit", "operating_profit"};
const Keys kBasisEquityKeys = {"holder_equity_total", "total_equity_attributable_to_parent", "total_equity"};
const Keys kBasisCashflowKeys = {"act_cash_flow_net", "net_cash_flows_from_operating_activities",
                                 "operating_cash_flow"};

const std::pair<std::string_view, std::string_view> kAbilityLabels[] = {
    {"profitability", "盈利能力"}, {"growth", "成长能力"},  {"solvency", "偿债能力"},
    {"operation", "营运能力"},     {"cash-flow", "现金流"}, {"cash_flow", "现金流"},
};

const std::pair<std::string_view, std::string_view> kIndicatorLabels[] = {
    {"cash_ratio", "现金比率"},
    {"quick_ratio", "速动比率"},
    {"current_ratio", "流动比率"},
    {"sale_net_margin", "销售净利率"},
    {"sale_net_interest_ratio", "销售净利率"},
    {"sale_gross_margin", "销售毛利率"},
    {"assets_debt_ratio", "资产负债率"},
    {"total_assets_net_ratio", "总资产收益率"},
    {"index_weighted_avg_roe", "加权净资产收益率 (ROE)"},
    {"index_deduct_weighted_avg_roe", "扣非加权 ROE"},
    {"cash_meet_invest_ratio", "现金满足投资比率"},
    {"net_profit_cash_content", "净利润现金含量"},
    {"net_profit_yoy_growth_ratio", "净利润同比增长率"},
    {"parent_holder_net_profit_yoy_growth_ratio", "归母净利润同比增长率"},
    {"operating_income_yoy_growth_ratio", "营业收入同比增长率"},
    {"operating_revenue_yoy_growth_ratio", "营业收入同比增长率"},
    {"operating_profit_yoy_growth_ratio", "营业利润同比增长率"},
    {"operating_cash_net_yoy_growth_ratio", "现金流量净额增长率"},
    {"total_assets_growth_ratio", "总资产增长率"},
    {"long_term_debt_equity_ratio", "长期负债权益比率"},
    {"total_assets_turnover_ratio", "总资产周转率"},
    {"current_assets_turnover_ratio", "流动资产周转率"},
    {"inventory_turnover_ratio", "存货周转率"},
    {"receive_account_turnover_ratio", "应收账款周转率"},
    {"earned_interest_multiple", "已获利息倍数"},
    {"cash_operating_index", "现金营运指数"},
    {"operating_cash_flow_net_divide_income", "销售现金比率"},
};

// Points into row, so the result must not outlive it. A row that is not an object gives null, as a
// missing key does; a key holding JSON null gives a non-null pointer.
const Json* member(const Json& row, std::string_view key) {
  if (!row.is_object()) return nullptr;
  const auto it = row.find(key);
  return it == row.end() ? nullptr : &*it;
}

const std::string* text_member(const Json& row, std::string_view key) {
  const Json* v = member(row, key);
  return v && v->is_string() ? v->get_ptr<const std::string*>() : nullptr;
}

// A JSON integer within the signed 64-bit range.
std::optional<std::int64_t> as_i64(const Json* v) {
  if (v == nullptr) return std::nullopt;
  // nlohmann counts unsigned values as integers too and parses non-negative ones as unsigned, so
  // this branch takes the signed values and the next checks the upper limit before its cast. 3.0
  // is a floating number and gives none.
  if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<std::int64_t>();
  if (v->is_number_unsigned() && v->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
    return static_cast<std::int64_t>(v->get<std::uint64_t>());
  return std::nullopt;
}

// Year, month and day of a count of days since 1970-01-01 (proleptic Gregorian).
struct Ymd {
  std::int64_t y;
  unsigned m, d;
};
// Counts from 0000-03-01, so that a leap day is the last day of its year and one formula covers
// the month lengths. An era is 400 years, or 146097 days. For day 0, z becomes 719468, era 4, doe
// 135080, yoe 369, y 1969, doy 306 and mp 10, which gives d 1 and m 1. January and February belong
// to the next calendar year, hence 1970-01-01.
Ymd civil_from_days(std::int64_t z) {
  z += 719468;
  // Integer division truncates towards zero, so a negative z is shifted first to round the era
  // down; doe then stays within 0 and 146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<std::uint64_t>(z - era * 146097);
  const std::uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::uint64_t mp = (5 * doy + 2) / 153;
  const auto d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const auto m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  return {y + (m <= 2 ? 1 : 0), m, d};
}

// The UTC date of Unix milliseconds, within the years -262144 ... 262143.
std::optional<Ymd> utc_date_of_ms(std::int64_t ms) {
  const std::int64_t days = floor_div(floor_div(ms, 1000), SECS_PER_DAY);
  const Ymd ymd = civil_from_days(days);
  if (ymd.y < -262144 || ymd.y > 262143) return std::nullopt;
  return ymd;
}

// "%Y": four digits, with a sign outside 0 ... 9999.
std::string year_text(std::int64_t y) {
  if (y >= 0 && y <= 9999) return fmt::format("{:04}", y);
  // The width of 5 includes the sign: -5 becomes -0005 and 10000 becomes +10000.
  return fmt::format("{:+05}", y);
}

// The period-end milliseconds of the label rules: "period_end_ms", else "period_end".
std::optional<Ymd> period_end_date(const Json& row) {
  const Json* v = member(row, "period_end_ms");
  // The fallback is for an absent key only; a period_end_ms that is present but not an integer
  // gives no date.
  if (v == nullptr) v = member(row, "period_end");
  const auto ms = as_i64(v);
  if (!ms) return std::nullopt;
  return utc_date_of_ms(*ms);
}

bool has_fiscal_year_and_period(const Json& row) {
  return as_i64(member(row, "fiscal_year")) && text_member(row, "fiscal_period");
}

// A JSON number as the writer prints it; integers without a fraction.
std::string number_text(const Json& v) {
  // Unsigned comes first because is_number_integer is true for it as well, and values above the
  // signed maximum would not survive the signed read.
  if (v.is_number_unsigned()) return std::to_string(v.get<std::uint64_t>());
  if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
  std::string out;
  json::write_double(out, v.get<double>());
  return out;
}

// Keeps the order of the answer and at most its first eight rows. A figure that is not found is
// still added, with an empty value, which keeps four metrics per row.
std::vector<StatementRow> statement_rows(const std::vector<Json>& rows, const Metric (&table)[4]) {
  std::vector<StatementRow> out;
  for (std::size_t i = 0; i < rows.size() && i < 8; ++i) {
    StatementRow row{fuyao_statement_date_label(rows[i]), {}};
    for (const Metric& m : table) row.metrics.push_back({m.label, first_number(rows[i], m.keys)});
    out.push_back(std::move(row));
  }
  return out;
}

// Reads the first item only, and JSON numbers only: a multiple given as text stays empty, unlike
// in first_number. No items means no snapshot, while an item without any of the five numbers still
// gives one.
std::optional<ValuationSnapshot> valuation_of(const std::vector<Json>& items) {
  if (items.empty()) return std::nullopt;
  const Json& first = items.front();
  const auto number = [&](std::string_view key) -> std::optional<double> {
    const Json* v = member(first, key);
    if (v && v->is_number()) return v->get<double>();
    return std::nullopt;
  };
  return ValuationSnapshot{number("pe_ttm"), number("pe_mrq"), number("pb_mrq"), number("ps_ttm"), number("pcf_ttm")};
}

std::vector<ValuationBasisPoint> valuation_basis(const std::vector<Json>& income, const std::vector<Json>& balance,
                                                 const std::vector<Json>& cashflow) {
  // Keyed by period-end seconds, so rows of the three statements merge when their period ends are
  // equal, and reading the map back gives ascending order. Pointers from point_of survive later
  // insertions, as std::map does not move its nodes.
  std::map<std::int64_t, ValuationBasisPoint> points;
  const auto point_of = [&](const Json& row) -> ValuationBasisPoint* {
    if (!row.is_object() || row.empty()) return nullptr;
    const auto sec = statement_period_seconds(row);
    if (!sec) return nullptr;
    auto [it, fresh] = points.try_emplace(*sec);
    if (fresh) it->second.period_end_sec = *sec;
    return &it->second;
  };
  for (const Json& row : income) {
    ValuationBasisPoint* p = point_of(row);
    if (p == nullptr) continue;
    const double f = fuyao_annualization_factor(row);
    // Written only when found, so for a repeated period the later row replaces the figures it has
    // and leaves the others. A Q3 revenue of 300 is stored as 300 * 4/3 = 400.
    if (const auto revenue = first_number(row, kBasisRevenueKeys)) p->revenue_ann = *revenue * f;
    if (const auto profit = first_number(row, kBasisNetProfitKeys)) p->net_profit_ann = *profit * f;
  }
  for (const Json& row : balance) {
    ValuationBasisPoint* p = point_of(row);
    if (p == nullptr) continue;
    // Equity is a balance at the period end, not a flow, so it is not annualised.
    if (const auto equity = first_number(row, kBasisEquityKeys)) p->equity = *equity;
  }
  for (const Json& row : cashflow) {
    ValuationBasisPoint* p = point_of(row);
    if (p == nullptr) continue;
    if (const auto flow = first_number(row, kBasisCashflowKeys))
      p->cashflow_ann = *flow * fuyao_annualization_factor(row);
  }
  std::vector<ValuationBasisPoint> out;
  out.reserve(points.size());
  for (auto& [sec, p] : points) out.push_back(std::move(p));
  return out;
}

// The ability list of the indicators answer: data.abilities, data.item, or data itself.
const Json* ability_list(const Json& data) {
  if (const Json* a = member(data, "abilities"); a && a->is_array()) return a;
  if (const Json* a = member(data, "item"); a && a->is_array()) return a;
  if (data.is_array()) return &data;
  return nullptr;
}

// Drops unusable elements and indicators, then groups left without items, which keeps the rule
// that a group is never empty. Elements are not merged: an ability listed twice can give two
// groups.
std::vector<IndicatorGroup> indicator_groups(const Json& data) {
  std::vector<IndicatorGroup> groups;
  const Json* list = ability_list(data);
  if (list == nullptr) return groups;
  for (const Json& element : *list) {
    if (!element.is_object()) continue;
    const std::string* ability_text = text_member(element, "ability");
    IndicatorGroup group;
    group.ability = ability_text ? *ability_text : "other";
    group.label = fuyao_ability_label(group.ability);
    if (const Json* indicators = member(element, "indicators"); indicators && indicators->is_array()) {
      for (const Json& ind : *indicators) {
        const std::string* id = text_member(ind, "index_id");
        if (id == nullptr || id->empty()) continue;
        const Json* value = member(ind, "value");
        std::string text;
        if (value && value->is_number()) text = number_text(*value);
        else if (value && value->is_string()) text = value->get<std::string>();
        if (text.empty() || text == "--") continue;
        group.items.push_back({*id, fuyao_indicator_label(*id), std::move(text)});
      }
    }
    if (!group.items.empty()) groups.push_back(std::move(group));
  }
  return groups;
}

using Rows = Result<ItemsContainer<Json>>;

// Valuation snapshot, income statements, balance sheets, cash-flow statements.
std::vector<boost::asio::awaitable<Rows>> first_requests(const FuyaoClient& client, const std::string& api_key,
                                                         const std::string& code) {
  const http::QueryPairs statements{{"thscode", code}, {"period", "quarterly"}, {"limit", "20"}};
  std::vector<boost::asio::awaitable<Rows>> out;
  // The order of these entries is a contract with fill_overview, which reads the results by index.
  // An asio awaitable starts no work until it is awaited or spawned, so join_all can run the four
  // together.
  out.push_back(fuyao_get<Json>(client, api_key, "/api/a-share/valuations/snapshot", {{"thscodes", code}}));
  out.push_back(fuyao_get<Json>(client, api_key, "/api/a-share/financials/income-statements", statements));
  out.push_back(fuyao_get<Json>(client, api_key, "/api/a-share/financials/balance-sheets", statements));
  out.push_back(fuyao_get<Json>(client, api_key, "/api/a-share/financials/cash-flow-statements", statements));
  return out;
}

}  // namespace

// A null, unreadable or non-finite value does not end the search: with operating_income null and
// revenue 5, the keys of the income table give 5.
std::optional<double> first_number(const Json& row, const std::vector<std::string_view>& keys) {
  for (std::string_view key : keys) {
    const Json* v = member(row, key);
    if (v == nullptr) continue;
    std::optional<double> x;
    if (v->is_number()) x = v->get<double>();
    else if (v->is_string()) x = read_decimal(v->get_ref<const std::string&>());
    if (x && std::isfinite(*x)) return x;
  }
  return std::nullopt;
}

// The first key present decides, even when it holds no integer; later keys are then not tried.
// 1727654400000 becomes 1727654400, and 1727654400 is kept, so both units reach the same basis
// point.
std::optional<std::int64_t> statement_period_seconds(const Json& row) {
  for (const char* key : {"period_end_ms", "report_date_ms", "period_end"}) {
    const Json* v = member(row, key);
    if (v == nullptr) continue;
    const auto t = as_i64(v);
    if (!t) return std::nullopt;
    return *t > 10'000'000'000 ? *t / 1000 : *t;
  }
  return std::nullopt;
}

// The label is also sent as the report of the indicators request. Periods not listed here, Q4 and
// FY among them, count as quarter 4, and case does not matter: fiscal year 2024 with h1 gives
// 2024-2.
std::optional<std::string> fuyao_statement_period_label(const Json& row) {
  if (has_fiscal_year_and_period(row)) {
    const std::int64_t year = *as_i64(member(row, "fiscal_year"));
    const std::string period = ascii_upper(*text_member(row, "fiscal_period"));
    int quarter = 4;
    if (period == "1" || period == "Q1") quarter = 1;
    else if (period == "2" || period == "Q2" || period == "H1") quarter = 2;
    else if (period == "3" || period == "Q3") quarter = 3;
    return fmt::format("{}-{}", year, quarter);
  }
  const auto date = period_end_date(row);
  if (!date) return std::nullopt;
  return fmt::format("{}-{}", year_text(date->y), (date->m - 1) / 3 + 1);
}

// The fiscal period keeps its own spelling here, unlike in the report key. A period_end that is
// text is shown as it stands once no date can be made.
std::string fuyao_statement_date_label(const Json& row) {
  if (has_fiscal_year_and_period(row))
    return fmt::format("{} {}", *as_i64(member(row, "fiscal_year")), *text_member(row, "fiscal_period"));
  if (const auto date = period_end_date(row))
    return fmt::format("{}-{:02}-{:02}", year_text(date->y), date->m, date->d);
  if (const std::string* text = text_member(row, "period_end")) return *text;
  return "最新报告期";
}

// The factors treat a flow as the total since the start of the fiscal year: three quarters cover 9
// of 12 months, hence 4/3. A row without a fiscal_period text counts as a full year.
double fuyao_annualization_factor(const Json& row) {
  const std::string* text = text_member(row, "fiscal_period");
  if (text == nullptr) return 1.0;
  const std::string p = ascii_upper(*text);
  if (p == "1" || p == "Q1") return 4.0;
  if (p == "2" || p == "Q2" || p == "H1") return 2.0;
  if (p == "3" || p == "Q3") return 4.0 / 3.0;
  return 1.0;
}

std::string fuyao_indicator_label(std::string_view key) {
  std::string_view k = key;
  if (k.size() >= 10 && k.starts_with("calculate_")) k.remove_prefix(10);
  for (const auto& [name, label] : kIndicatorLabels)
    if (k == name) return std::string(label);
  return std::string(key);
}

std::string fuyao_ability_label(std::string_view ability) {
  for (const auto& [name, label] : kAbilityLabels)
    if (ability == name) return std::string(label);
  return std::string(ability);
}

namespace {

// Everything after the fund check: four requests together, the sections, then the
// indicators and the note.
boost::asio::awaitable<void> fill_overview(const FuyaoClient& client, std::string api_key, FundamentalOverview& o) {
  auto results = co_await join_all(first_requests(client, api_key, o.thscode));
  // A result can come back empty; filling it with an error makes the dereferences below valid and
  // sends it down the ordinary failure path.
  for (auto& r : results)
    if (!r) r.emplace(err("request ended abnormally"));
  Rows& valuation = *results[0];
  Rows& income = *results[1];
  Rows& balance = *results[2];
  Rows& cashflow = *results[3];

  std::vector<std::string> notes;
  if (valuation) o.valuation = valuation_of(valuation->item);
  else notes.push_back("估值: " + valuation.error());

  // Used as the rows of a failed request. The references below point to it or into results, so
  // both must live until the sections are built.
  const std::vector<Json> none;
  if (!income) notes.push_back("利润表: " + income.error());
  const std::vector<Json>& income_rows = income ? income->item : none;
  if (!income_rows.empty()) o.report_period = fuyao_statement_period_label(income_rows.front());
  const std::vector<Json>& balance_rows = balance ? balance->item : none;
  const std::vector<Json>& cashflow_rows = cashflow ? cashflow->item : none;

  o.valuation_basis = valuation_basis(income_rows, balance_rows, cashflow_rows);
  o.income_rows = statement_rows(income_rows, kIncomeMetrics);
  o.balance_rows = statement_rows(balance_rows, kBalanceMetrics);
  o.cashflow_rows = statement_rows(cashflow_rows, kCashflowMetrics);

  // Runs after the others because it needs the report period from the income rows. When they give
  // none, the default key serves the query alone and o.report_period stays empty.
  const std::string report = o.report_period.value_or(kDefaultReportKey);
  http::QueryPairs indicator_query{{"thscode", o.thscode}, {"report", report}};
  auto indicators =
      co_await fuyao_get_value(client, api_key, "/api/a-share/financials/indicators", std::move(indicator_query));
  if (indicators) o.indicator_groups = indicator_groups(*indicators);
  else notes.push_back("财务指标: " + indicators.error());

  // Any one of these three sections suppresses the note, and answers that were empty without a
  // failure leave it unset. Two failures a and b are joined as 估值: a；利润表: b.
  if (!o.valuation && o.indicator_groups.empty() && o.income_rows.empty() && !notes.empty()) {
    std::string joined;
    for (const auto& n : notes) joined += (joined.empty() ? "" : "；") + n;
    o.note = std::move(joined);
  }
}

}  // namespace

// api_key and thscode are taken by value and so live in the coroutine across its waits; client is
// a reference and must outlive the operation.
boost::asio::awaitable<FundamentalOverview> fetch_fuyao_fundamentals(const FuyaoClient& client, std::string api_key,
                                                                     std::string thscode) {
  FundamentalOverview o;
  o.thscode = normalize_code(thscode);
  if (!is_fund_code(o.thscode)) co_await fill_overview(client, std::move(api_key), o);
  else o.note = kFundNote;
  co_return o;
}

}  // namespace quorvel
