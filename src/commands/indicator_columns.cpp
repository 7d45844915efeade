#include "commands/indicator_columns.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "indicators/indicator_engine.hpp"
#include "indicators/indicator_json.hpp"
#include "indicators/price_columns.hpp"
#include "indicators/scratch_arena.hpp"
#include "json/json_writer.hpp"
#include "json/number_text.hpp"

namespace quorvel {

namespace ind = indicators;

namespace {

// An answer text written through a cursor: room is asked for before a run of numbers and
// the text cut back to what was written.
class Text {
public:
  explicit Text(std::size_t reserve) : cap_(std::max<std::size_t>(reserve, 64)), buf_(new char[cap_]) {}

  // Room for n characters at the end; done() says where the writing stopped.
  char* room(std::size_t n) {
    if (cap_ - size_ < n) {
      const std::size_t cap = std::max(cap_ * 2, size_ + n);
      std::unique_ptr<char[]> grown(new char[cap]);
      std::memcpy(grown.get(), buf_.get(), size_);
      buf_ = std::move(grown);
      cap_ = cap;
    }
    return buf_.get() + size_;
  }
  void done(const char* end) { size_ = static_cast<std::size_t>(end - buf_.get()); }

  void raw(std::string_view t) { done(static_cast<char*>(std::memcpy(room(t.size()), t.data(), t.size())) + t.size()); }
  void string(std::string_view t) {
    std::string quoted;
    json::write_string(quoted, t);
    raw(quoted);
  }
  // `key_text` is the member's key with its quotes and colon, and its comma when not first.
  void string_member(std::string_view key_text, std::string_view value) {
    raw(key_text);
    string(value);
  }
  std::string take() && { return std::string(buf_.get(), size_); }

private:
  std::size_t cap_, size_ = 0;
  std::unique_ptr<char[]> buf_;
};

constexpr std::size_t kNumberRoom = json::kMaxNumberChars + 1;

// The four digits of each v < 10000 with, for a whole number, the count of leading zeros
// to skip and, for decimals, the count of digits to keep (trailing zeros dropped, at least
// one digit either way).
struct FourDigits {
  char digits[10000][4];
  unsigned char skip[10000], keep[10000];
  constexpr FourDigits() : digits{}, skip{}, keep{} {
    for (unsigned v = 0; v < 10000; ++v) {
      digits[v][0] = char('0' + v / 1000);
      digits[v][1] = char('0' + v / 100 % 10);
      digits[v][2] = char('0' + v / 10 % 10);
      digits[v][3] = char('0' + v % 10);
      skip[v] = v >= 1000 ? 0 : v >= 100 ? 1 : v >= 10 ? 2 : 3;
      keep[v] = v % 1000 == 0 ? 1 : v % 100 == 0 ? 2 : v % 10 == 0 ? 3 : 4;
    }
  }
};
constexpr FourDigits kFour;

char* put_four(char* p, unsigned v, bool whole) {
  if (whole) {
    const unsigned skip = kFour.skip[v];
    std::memcpy(p, kFour.digits[v] + skip, 4);  // the buffer has room for four
    return p + 4 - skip;
  }
  std::memcpy(p, kFour.digits[v], 4);
  return p + kFour.keep[v];
}

// A JSON number that reads back to v. Most values are whole numbers k of ten-thousandths:
// when k / 10000 in double arithmetic (correctly rounded) gives v back, v is the double
// nearest to the decimal k / 10000, so that decimal's text reads back to v; written from
// k's digits, much faster than the shortest text. Other values take the shortest text.
char* put_value(char* p, double v) {
  if (!std::isfinite(v)) {
    std::memcpy(p, "null", 4);
    return p + 4;
  }
  const double a = std::fabs(v);
  if (a >= 1e-4 && a < 1e11) {
    const auto k = static_cast<double>(static_cast<std::int64_t>(a * 10000.0 + 0.5));
    if (k / 10000.0 == a) {
      const auto ticks = static_cast<std::uint64_t>(k);
      if (v < 0) *p++ = '-';
      const std::uint64_t whole = ticks / 10000;
      p = whole < 10000 ? put_four(p, static_cast<unsigned>(whole), true) : json::put_uint(p, whole);
      *p++ = '.';
      return put_four(p, static_cast<unsigned>(ticks - whole * 10000), false);
    }
  }
  return json::put_double(p, v);
}

// Bar index of each point, when every point lies on a bar, in bar order, with a finite
// value; empty otherwise (also for a series without points).
std::vector<std::size_t> bar_indices(std::span<const Candle> candles, const ind::IndicatorSeries& s) {
  std::vector<std::size_t> at;
  at.reserve(s.data.size());
  std::size_t bar = 0;
  for (const ind::SeriesPoint& pt : s.data) {
    if (!std::isfinite(pt.value)) return {};
    while (bar < candles.size() && candles[bar].time < pt.time) ++bar;
    if (bar == candles.size() || candles[bar].time != pt.time) return {};
    at.push_back(bar++);
  }
  return at;
}

class ColumnsWriter {
public:
  ColumnsWriter(std::span<const Candle> candles, std::size_t reserve) : candles_(candles), out_(reserve) {
    out_.raw(R"({"bars":)");
    char* p = out_.room(2 * kNumberRoom);
    p = json::put_uint(p, candles.size());
    std::memcpy(p, R"(,"check":)", 9);
    p = json::put_uint(p + 9, bar_fingerprint(candles));
    out_.done(p);
    out_.raw(R"(,"times":[)");
    p = out_.room(candles.size() * kNumberRoom + 1);
    for (std::size_t i = 0; i < candles.size(); ++i) {
      if (i > 0) *p++ = ',';
      p = json::put_int(p, candles[i].time);
    }
    out_.done(p);
    out_.raw(R"(],"results":[)");
  }

  void add(const ind::IndicatorResult& r) {
    if (results_++ > 0) out_.raw(",");
    out_.string_member(R"({"id":)", r.id);
    out_.string_member(R"(,"kind":)", r.kind);
    out_.string_member(R"(,"pane":)", r.pane);
    out_.raw(R"(,"series":[)");
    for (std::size_t i = 0; i < r.series.size(); ++i) {
      if (i > 0) out_.raw(",");
      series(r.series[i]);
    }
    out_.raw("]}");
  }

  std::string finish() && {
    out_.raw("]}");
    return std::move(out_).take();
  }

private:
  void series(const ind::IndicatorSeries& s) {
    out_.string_member(R"({"label":)", s.label);
    out_.string_member(R"(,"color":)", s.color);
    out_.string_member(R"(,"style":)", s.style);
    out_.raw(R"(,"line_width":)");
    char* p = out_.room(kNumberRoom);
    out_.done(json::put_uint(p, s.line_width));

    const std::vector<std::size_t> at = bar_indices(candles_, s);
    const bool on_bars = !at.empty() || s.data.empty();
    // Slot k of the columns: the point there, or none (a bar without a point).
    const std::size_t from = at.empty() ? 0 : at.front();
    const std::size_t slots = on_bars ? (at.empty() ? 0 : at.back() - from + 1) : s.data.size();
    std::vector<const ind::SeriesPoint*> slot(slots, nullptr);
    if (on_bars) {
      for (std::size_t k = 0; k < at.size(); ++k) slot[at[k] - from] = &s.data[k];
    } else {
      for (std::size_t k = 0; k < slots; ++k) slot[k] = &s.data[k];
    }

    if (on_bars) {
      out_.raw(R"(,"from":)");
      p = out_.room(kNumberRoom);
      out_.done(json::put_uint(p, from));
    } else {
      out_.raw(R"(,"times":[)");
      p = out_.room(slots * kNumberRoom + 1);
      for (std::size_t k = 0; k < slots; ++k) {
        if (k > 0) *p++ = ',';
        p = json::put_int(p, slot[k]->time);
      }
      out_.done(p);
      out_.raw("]");
    }
    out_.raw(R"(,"values":[)");
    p = out_.room(slots * kNumberRoom + 1);
    for (std::size_t k = 0; k < slots; ++k) {
      if (k > 0) *p++ = ',';
      if (slot[k] == nullptr) {
        std::memcpy(p, "null", 4);
        p += 4;
      } else {
        p = put_value(p, slot[k]->value);
      }
    }
    out_.done(p);
    out_.raw("]");

    bool coloured = false;
    for (const ind::SeriesPoint* pt : slot) coloured = coloured || (pt != nullptr && pt->color >= 0);
    if (coloured) {
      // The palette holds the colours the points use, each once, in order of first use.
      std::vector<int> index_of(s.point_colors.size(), -1);
      std::vector<std::size_t> palette;
      for (const ind::SeriesPoint* pt : slot) {
        if (pt == nullptr || pt->color < 0) continue;
        int& k = index_of[static_cast<std::size_t>(pt->color)];
        if (k < 0) {
          k = static_cast<int>(palette.size());
          palette.push_back(static_cast<std::size_t>(pt->color));
        }
      }
      out_.raw(R"(,"palette":[)");
      for (std::size_t k = 0; k < palette.size(); ++k) {
        if (k > 0) out_.raw(",");
        out_.string(s.point_colors[palette[k]]);
      }
      out_.raw(R"(],"colors":[)");
      p = out_.room(slots * kNumberRoom + 1);
      for (std::size_t k = 0; k < slots; ++k) {
        if (k > 0) *p++ = ',';
        const ind::SeriesPoint* pt = slot[k];
        p = json::put_int(p, pt == nullptr || pt->color < 0 ? -1 : index_of[static_cast<std::size_t>(pt->color)]);
      }
      out_.done(p);
      out_.raw("]");
    }
    out_.raw("}");
  }

  std::span<const Candle> candles_;
  Text out_;
  std::size_t results_ = 0;
};

// About one number per bar and series, at most 30 MiB set aside; a longer answer grows.
std::size_t estimate(std::size_t bars, std::size_t requests) {
  return std::min<std::size_t>(256 + bars * 12 + requests * (256 + bars * 3 * 10), std::size_t{30} << 20);
}

}  // namespace

std::uint32_t bar_fingerprint(std::span<const Candle> candles) {
  std::uint32_t h = 2166136261u;
  const auto mix = [&h](double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    h = (h ^ static_cast<std::uint32_t>(bits)) * 16777619u;
    h = (h ^ static_cast<std::uint32_t>(bits >> 32)) * 16777619u;
  };
  for (const Candle& c : candles) {
    mix(static_cast<double>(c.time));
    mix(c.open);
    mix(c.high);
    mix(c.low);
    mix(c.close);
    mix(c.volume);
    mix(c.turnover);
  }
  return h;
}

namespace {

// Scratch memory of the indicator jobs. Each thread of the blocking pool keeps its own
// between calls, so that a call reuses pages already there instead of faulting in fresh
// ones; release_indicator_scratch gives it all back (the host asks after a quiet second,
// so a large call does not leave its peak in every thread that ran one).
struct KeptScratch {
  std::mutex mu;  // held by the owning thread during a call
  ind::ScratchArena call, request;
};

struct ScratchRegistry {
  std::mutex mu;
  std::vector<KeptScratch*> kept;
};

ScratchRegistry& registry() {
  static auto* r = new ScratchRegistry();  // threads may use it until the process ends
  return *r;
}

struct ThreadScratch {
  KeptScratch scratch;
  ThreadScratch() {
    std::lock_guard lock(registry().mu);
    registry().kept.push_back(&scratch);
  }
  ~ThreadScratch() {
    std::lock_guard lock(registry().mu);
    std::erase(registry().kept, &scratch);
  }
};

template <class Writer>
std::string answer_with(Writer& out, std::span<const Candle> candles, std::span<const ind::IndicatorRequest> requests,
                        std::string_view up_color, std::string_view down_color) {
  if (candles.empty()) return std::move(out).finish();
  thread_local ThreadScratch mine;
  KeptScratch& k = mine.scratch;
  std::lock_guard lock(k.mu);
  {
    const ind::ScopedScratch use_call(k.call);
    const ind::PriceColumns cols(candles);
    for (const ind::IndicatorRequest& r : requests) {
      {
        const ind::ScopedScratch use(k.request);
        out.add(ind::IndicatorResult{r.id, r.kind, r.pane, ind::compute_indicator(candles, cols, r, up_color, down_color)});
      }
      k.request.reset();  // the result is written and gone
    }
  }
  std::string answer = std::move(out).finish();
  k.call.reset();
  return answer;
}

}  // namespace

std::string indicator_answer_columns(std::span<const Candle> candles,
                                     std::span<const ind::IndicatorRequest> requests, std::string_view up_color,
                                     std::string_view down_color) {
  ColumnsWriter out(candles, estimate(candles.size(), requests.size()));
  return answer_with(out, candles, requests, up_color, down_color);
}

std::string indicator_answer_kept_json(std::span<const Candle> candles, std::span<const ind::IndicatorRequest> requests,
                                       std::string_view up_color, std::string_view down_color) {
  if (candles.empty()) return "[]";
  // Room for about 1.5 full series of 40-byte points per request, at most 30 MiB.
  const std::size_t reserve = std::min<std::size_t>(128 + requests.size() * (256 + candles.size() * 60), std::size_t{30} << 20);
  ind::IndicatorAnswerWriter out(candles, reserve);
  return answer_with(out, candles, requests, up_color, down_color);
}

void release_indicator_scratch() {
  std::lock_guard lock(registry().mu);
  for (KeptScratch* k : registry().kept) {
    std::unique_lock busy(k->mu, std::try_to_lock);
    if (!busy) continue;  // in a call: released next time
    k->call.reset_keeping(0);
    k->request.reset_keeping(0);
  }
}

std::string write_indicator_columns(std::span<const ind::IndicatorResult> results, std::span<const Candle> candles) {
  ColumnsWriter out(candles, estimate(candles.size(), results.size()));
  for (const ind::IndicatorResult& r : results) out.add(r);
  return std::move(out).finish();
}

}  // namespace quorvel
