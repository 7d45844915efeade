#pragma once
// The JSON answer of get_fundamental_overview: keys in declaration order, camelCase,
// absent or non-finite numbers as null, each metric a [label, value] pair.

#include <string>
#include <vector>

#include "json/json_writer.hpp"
#include "providers/fuyao/fundamental_overview.hpp"

namespace quorvel {

std::string serialize_fundamental_overview(const FundamentalOverview& o);
void serialize_fundamental_section(json::JsonWriter& w, const std::vector<StatementRow>& rows);
void serialize_valuation_basis(json::JsonWriter& w, const std::vector<ValuationBasisPoint>& points);

}  // namespace quorvel
