#include "monitor/fired_alerts.hpp"

#include <algorithm>
#include <unordered_set>

namespace quorvel {

FiredAlertsOutcome store_fired_alerts(Storage& storage, AlertEvaluation evaluation) {
  FiredAlertsOutcome out;
  std::unordered_set<std::string> stale;
  for (std::size_t i = 0; i < evaluation.fired.size(); ++i) {
    const AlertRecord& as_read = evaluation.fired_as_given[i];
    const auto fired_at = evaluation.fired[i].triggered_at.value_or(0);
    auto written = storage.mark_alert_fired(as_read, fired_at);
    if (written && !*written) {
      stale.insert(as_read.id);
      continue;
    }
    out.triggered.push_back(std::move(evaluation.triggered[i]));
  }
  if (stale.empty()) {
    out.alerts = std::move(evaluation.evaluated);
  } else if (auto fresh = storage.list_alerts()) {
    out.alerts = std::move(*fresh);
  } else {
    out.alerts = std::move(evaluation.evaluated);
    std::erase_if(out.alerts, [&](const AlertRecord& a) { return stale.count(a.id) != 0; });
  }
  return out;
}

}  // namespace quorvel
