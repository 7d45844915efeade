/*
 * Streams a fundamentals record into a single JSON writer. The top-level function opens the object
 * and writes each key, then passes the same writer to the section helpers, which append one
 * complete array as that key's value. Text is taken out only after the outer object is closed.
 */
#include "commands/fundamental_overview_json.hpp"

namespace quorvel {

// The caller must have written the key already. No rows give [], and a row without metrics still
// appears, with an empty metrics array.
void serialize_fundamental_section(json::JsonWriter& w, const std::vector<StatementRow>& rows) {
  w.begin_array();
  for (const StatementRow& row : rows) {
    w.begin_object();
    w.field("periodLabel", row.period_label);
    w.key("metrics").begin_array();
    for (const StatementMetric& m : row.metrics) {
      // An array rather than an object keeps metric order and allows repeated labels: label "A"
      // with 1.5 becomes ["A",1.5].
      w.begin_array();
      w.value(m.label).value(m.value);
      w.end_array();
    }
    w.end_array();
    w.end_object();
  }
  w.end_array();
}

void serialize_valuation_basis(json::JsonWriter& w, const std::vector<ValuationBasisPoint>& points) {
  w.begin_array();
  for (const ValuationBasisPoint& p : points) {
    w.begin_object();
    w.field("periodEndSec", p.period_end_sec)
        .field("netProfitAnn", p.net_profit_ann)
        .field("equity", p.equity)
        .field("revenueAnn", p.revenue_ann)
        .field("cashflowAnn", p.cashflow_ann);
    w.end_object();
  }
  w.end_array();
}

std::string serialize_fundamental_overview(const FundamentalOverview& o) {
  json::JsonWriter w;
  w.begin_object();
  w.field("thscode", o.thscode).field("reportPeriod", o.report_period);
  // The key is written ahead of the branch, so both arms must supply exactly one value; without
  // the null, the next key would follow a key.
  w.key("valuation");
  if (o.valuation) {
    w.begin_object();
    w.field("peTtm", o.valuation->pe_ttm)
        .field("peMrq", o.valuation->pe_mrq)
        .field("pbMrq", o.valuation->pb_mrq)
        .field("psTtm", o.valuation->ps_ttm)
        .field("pcfTtm", o.valuation->pcf_ttm);
    w.end_object();
  } else {
    w.null();
  }
  w.key("indicatorGroups").begin_array();
  for (const IndicatorGroup& g : o.indicator_groups) {
    w.begin_object();
    w.field("ability", g.ability).field("label", g.label);
    w.key("items").begin_array();
    for (const IndicatorItem& i : g.items) {
      w.begin_object();
      w.field("id", i.id).field("label", i.label).field("value", i.value);
      w.end_object();
    }
    w.end_array();
    w.end_object();
  }
  w.end_array();
  w.key("incomeRows");
  serialize_fundamental_section(w, o.income_rows);
  w.key("balanceRows");
  serialize_fundamental_section(w, o.balance_rows);
  w.key("cashflowRows");
  serialize_fundamental_section(w, o.cashflow_rows);
  w.key("valuationBasis");
  serialize_valuation_basis(w, o.valuation_basis);
  w.field("note", o.note);
  w.end_object();
  return std::move(w).str();
}

}  // namespace quorvel
