#pragma once
// Which stored price alerts fire on the quotes of one poll. Pure: no input or output.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "market/quote_snapshot.hpp"
#include "storage/records.hpp"

namespace quorvel {

// One fired alert as the page shows it.
struct TriggeredAlert {
  std::string id;  // "toast_{alert id}_{evaluation ms}"
  std::string alert_id;
  std::string symbol;
  std::string name;
  std::string message;
  std::int64_t timestamp = 0;

  bool operator==(const TriggeredAlert&) const = default;
};

struct AlertEvaluation {
  std::vector<AlertRecord> fired;           // stored form of each fired alert, in input order
  std::vector<AlertRecord> fired_as_given;  // the same alerts as they came in
  std::vector<AlertRecord> evaluated;       // every alert, fired ones in their stored form
  std::vector<TriggeredAlert> triggered;    // one per fired alert, same order
  bool changed = false;
};

AlertRecord clone_alert_record(const AlertRecord& alert);

// An enabled alert is tested against the last quote of its code (the alert's symbol
// trimmed, letter case kept). Firing disarms it: enabled false, triggered_at = now_ms.
// The list is taken over (pass a copy to keep one): it becomes the evaluated list.
AlertEvaluation evaluate_alerts(std::vector<AlertRecord> alerts, const std::vector<QuoteSnapshot>& quotes,
                                std::int64_t now_ms);

// The message of an alert whose condition holds on the quote, note appended; none when
// it does not fire (an unknown condition or NaN on either side never fires).
std::optional<std::string> alert_fire_message(const AlertRecord& alert, const QuoteSnapshot& quote);

// The shortest decimal text that reads back as the same number, never with an exponent
// and without a fraction for whole numbers: 10, 10.5, 0.1, 0.0000001.
std::string format_plain_number(double v);

}  // namespace quorvel
