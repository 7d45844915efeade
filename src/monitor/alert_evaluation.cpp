#include "monitor/alert_evaluation.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

#include <fmt/format.h>

#include "util/text.hpp"

namespace quorvel {

namespace {

struct Rule {
  std::string_view condition;
  bool on_percent;   // compares price_change_ratio_pct, else last_price
  bool above;        // value >= threshold, else value <= threshold
  const char* text;  // {:.2f} value, {} threshold
};

constexpr Rule kRules[] = {
    {"price_above", false, true, "现价 {:.2f} 突破 ≥ {}"},
    {"price_below", false, false, "现价 {:.2f} 跌破 ≤ {}"},
    {"pct_above", true, true, "涨幅 {:.2f}% ≥ {}%"},
    {"pct_below", true, false, "跌幅 {:.2f}% ≤ {}%"},
};

const Rule* rule_of(std::string_view condition) {
  for (const auto& r : kRules)
    if (r.condition == condition) return &r;
  return nullptr;
}

// The poll's codes are trimmed already; only a stored symbol with blanks at an end
// needs the full Unicode trim.
std::string_view trimmed_code(std::string_view s) {
  const auto plain = [](unsigned char c) { return c > 0x20 && c < 0x7F; };
  if (!s.empty() && plain(s.front()) && plain(s.back())) return s;
  return trim_ws(s);
}

std::uint64_t code_hash(std::string_view s) {
  std::uint64_t h = 0xcbf29ce484222325ULL;  // FNV-1a
  for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ULL;
  return h;
}

// Code -> the last quote of that code in the list: open addressing over a power-of-two
// table, for the few hundred quotes of a poll.
class QuoteIndex {
public:
  explicit QuoteIndex(const std::vector<QuoteSnapshot>& quotes) {
    std::size_t cap = 16;
    while (cap < quotes.size() * 2) cap <<= 1;
    slots_.assign(cap, Slot{});
    mask_ = cap - 1;
    for (const auto& q : quotes) {
      Slot& s = find_slot(q.thscode, code_hash(q.thscode));
      s.hash = code_hash(q.thscode);
      s.quote = &q;
    }
  }
  const QuoteSnapshot* find(std::string_view code) const {
    const Slot& s = const_cast<QuoteIndex*>(this)->find_slot(code, code_hash(code));
    return s.quote;
  }

private:
  struct Slot {
    std::uint64_t hash = 0;
    const QuoteSnapshot* quote = nullptr;
  };
  Slot& find_slot(std::string_view code, std::uint64_t h) {
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.quote == nullptr || (s.hash == h && s.quote->thscode == code)) return s;
    }
  }
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

}  // namespace

std::string format_plain_number(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

AlertRecord clone_alert_record(const AlertRecord& alert) { return alert; }

std::optional<std::string> alert_fire_message(const AlertRecord& alert, const QuoteSnapshot& quote) {
  const Rule* rule = rule_of(alert.condition);
  if (rule == nullptr) return std::nullopt;
  const double value = rule->on_percent ? quote.price_change_ratio_pct : quote.last_price;
  // Comparisons with NaN are false: such an alert does not fire.
  const bool fires = rule->above ? value >= alert.threshold : value <= alert.threshold;
  if (!fires) return std::nullopt;
  std::string message = fmt::format(fmt::runtime(rule->text), value, format_plain_number(alert.threshold));
  if (const auto note = trim_ws(alert.note); !note.empty()) message = fmt::format("{} · {}", message, note);
  return message;
}

AlertEvaluation evaluate_alerts(std::vector<AlertRecord> alerts, const std::vector<QuoteSnapshot>& quotes,
                                std::int64_t now_ms) {
  AlertEvaluation out;
  if (!quotes.empty()) {
    const QuoteIndex last_quote(quotes);
    for (auto& alert : alerts) {
      if (!alert.enabled) continue;
      // The poll asked for the trimmed code, so that is the code the quote carries.
      const QuoteSnapshot* quote = last_quote.find(trimmed_code(alert.symbol));
      if (quote == nullptr) continue;
      auto message = alert_fire_message(alert, *quote);
      if (!message) continue;
      out.fired_as_given.push_back(clone_alert_record(alert));
      alert.enabled = false;
      alert.triggered_at = now_ms;
      out.fired.push_back(clone_alert_record(alert));
      out.triggered.push_back(TriggeredAlert{fmt::format("toast_{}_{}", alert.id, now_ms), alert.id, alert.symbol,
                                             alert.name, std::move(*message), now_ms});
      out.changed = true;
    }
  }
  out.evaluated = std::move(alerts);
  return out;
}

}  // namespace quorvel
