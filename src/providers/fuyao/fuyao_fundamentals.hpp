#pragma once
// The fundamentals overview from the Fuyao data API: valuation multiples, up to eight
// periods of each statement, the annualised valuation basis and the financial indicators
// grouped by ability. The operation never fails: a failed request leaves its section
// empty, and the failure texts become the note when nothing at all can be shown.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "providers/fuyao/fundamental_overview.hpp"
#include "providers/fuyao/fuyao_client.hpp"

namespace quorvel {

inline constexpr const char* kFundNote = "当前标的为基金/ETF，暂不适用 A 股公司财报接口";
inline constexpr const char* kDefaultReportKey = "2024-4";

// `api_key` is the stored key (not blank); the code is trimmed and upper-cased. A fund or
// ETF code is answered at once with the fund note; otherwise four requests run at the
// same time, then the financial-indicators request.
boost::asio::awaitable<FundamentalOverview> fetch_fuyao_fundamentals(const FuyaoClient& client, std::string api_key,
                                                                     std::string thscode);

// The report key of a statement row ("2024-4"): fiscal year and quarter number, else the
// year and quarter of its period end (UTC).
std::optional<std::string> fuyao_statement_period_label(const nlohmann::json& row);
// The displayed period label ("2024 Q3", "2024-09-30", the period-end text, "最新报告期").
std::string fuyao_statement_date_label(const nlohmann::json& row);
// 4 for a first quarter, 2 for a half year, 4/3 for three quarters, else 1.
double fuyao_annualization_factor(const nlohmann::json& row);
// The Chinese label of an indicator key (a "calculate_" prefix is ignored for the match);
// an unknown key is its own label.
std::string fuyao_indicator_label(std::string_view key);
// The display label of an indicator ability; any other text is its own label.
std::string fuyao_ability_label(std::string_view ability);

// The first finite number among `keys` (a JSON number, or a text holding a decimal
// number); none when no key gives one.
std::optional<double> first_number(const nlohmann::json& row, const std::vector<std::string_view>& keys);
// Unix seconds of a statement's period end: the first present of "period_end_ms",
// "report_date_ms", "period_end", an integer (above 10,000,000,000 read as milliseconds).
std::optional<std::int64_t> statement_period_seconds(const nlohmann::json& row);

}  // namespace quorvel
