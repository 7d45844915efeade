/*
 * Settles one exchange code for a downloaded row, from its own exchange or the group it was listed
 * under, and derives label, currency and the stock kind from that code alone, so these cannot
 * contradict each other. The type text is looked at before the code, so a fund, index or bond
 * keeps its kind on whatever exchange it trades. Nothing here holds state, so the functions can be
 * called in any order.
 */
#include "market_data/catalog_sync/instrument_conversion.hpp"

#include "util/text.hpp"

namespace quorvel {

namespace {

constexpr std::string_view kUsVenues[] = {"NASDAQ", "NYSE",     "AMEX",    "NYSE ARCA",     "NYSEARCA",
                                          "ARCA",   "NYSE MKT", "NYSEMKT", "NYSE AMERICAN", "BATS",
                                          "CBOE",   "IEX",      "OTC"};
constexpr std::string_view kCatalogCodes[] = {"SH", "SZ", "BJ", "HK", "US"};

bool is_us_venue(std::string_view exchange) {
  const std::string upper = ascii_upper(exchange);
  for (std::string_view v : kUsVenues)
    if (upper == v) return true;
  return false;
}

bool is_catalog_code(std::string_view code) {
  for (std::string_view c : kCatalogCodes)
    if (code == c) return true;
  return false;
}

}  // namespace

std::string catalog_exchange_code(std::string_view row_exchange, std::string_view group) {
  if (row_exchange.empty()) return std::string(group);
  // Tested before the US rule, so a row marked HK inside the US group stays HK. The match is
  // exact: "sh" fails here and, outside the US group, comes back unchanged.
  if (is_catalog_code(row_exchange)) return std::string(row_exchange);
  if (is_us_venue(row_exchange) || group == "US") return "US";
  return std::string(row_exchange);
}

TickerInfo ticker_info_from_instrument(const RawInstrument& row, std::string_view group) {
  const std::string x = catalog_exchange_code(row.exchange, group);
  return TickerInfo{row.symbol,
                    row.code,
                    row.name,
                    market_exchange_label(x),
                    catalog_asset_type(x, row.type),
                    x == "HK"   ? "HKD"
                    : x == "US" ? "USD"
                                : "CNY"};
}

std::string market_exchange_label(std::string_view code) {
  if (code == "SH") return "SSE";
  if (code == "SZ") return "SZSE";
  if (code == "BJ") return "BSE";
  if (code == "HK") return "HKEX";
  if (code == "US") return "US";
  return "OTHER";
}

std::string catalog_asset_type(std::string_view exchange_code, std::string_view type) {
  const std::string t = ascii_lower(type);
  // The order decides mixed texts: "Index ETF" is an etf because this test comes before the index
  // one.
  if (t.find("etf") != std::string::npos) return "etf";
  if (t.find("index") != std::string::npos) return "index";
  if (t.find("bond") != std::string::npos || t.find("cb") != std::string::npos) return "bond";
  if (exchange_code == "HK") return "hk-stock";
  if (exchange_code == "US") return "us-stock";
  return "a-share";
}

}  // namespace quorvel
