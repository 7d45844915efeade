#pragma once
// Writing the alerts that fired back to the store.

#include <vector>

#include "monitor/alert_evaluation.hpp"
#include "storage/storage.hpp"

namespace quorvel {

struct FiredAlertsOutcome {
  // The fired alerts to announce and push.
  std::vector<TriggeredAlert> triggered;
  // The alert list for the page: the evaluated list, or, when an alert changed under
  // the poll, the list as the store now holds it.
  std::vector<AlertRecord> alerts;
};

// Disarms each fired alert only while its row is still as the poll read it, so a write-
// back never brings back a deleted alert or undoes an edit made meanwhile; such an
// alert is not announced. A failed write is ignored and the alert still announced.
FiredAlertsOutcome store_fired_alerts(Storage& storage, AlertEvaluation evaluation);

}  // namespace quorvel
