#include "commands/indicator_columns.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "indicators/indicator_engine.hpp"
#include "indicators/indicator_json.hpp"
#include "indicators/point_text.hpp"
#include "indicators/price_columns.hpp"
#include "indicators/scratch_arena.hpp"
#include "json/json_writer.hpp"
#include "json/number_text.hpp"

namespace quorvel {

namespace ind = indicators;

namespace {

// An answer text written straight into its string through a cursor: room is asked for
// before a run of numbers (the string grows by a block at a time, so the characters it
// fills in before they are written stay in the cache) and the text cut back to what was
// written at the end.
class Text {
public:
  explicit Text(std::size_t reserve) { text_.reserve(reserve); }

  // Room for n characters at the end; done() says where the writing stopped.
  char* room(std::size_t n) {
    if (text_.size() - used_ < n) text_.resize(used_ + std::max(n, kBlock));
    return text_.data() + used_;
  }
  void done(const char* end) { used_ = static_cast<std::size_t>(end - text_.data()); }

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
  std::string take() && {
    text_.resize(used_);
    return std::move(text_);
  }

private:
  static constexpr std::size_t kBlock = 64 * 1024;
  std::string text_;
  std::size_t used_ = 0;
};

constexpr std::size_t kNumberRoom = json::kMaxNumberChars + 1;
// Numbers written between two requests for room.
constexpr std::size_t kRun = 512;

// Where a series' points lie on the bars: from bar `from` on, one point per bar up to
// bar `last`, some bars skipped, when every point sits on a bar of the list, in bar
// order, with a finite value (`on_bars`; also for a series without points); and whether
// any point has a colour.
struct BarSpan {
  bool on_bars = true;
  std::size_t from = 0, last = 0;
  bool coloured = false;
};

bool any_coloured(const ind::IndicatorSeries& s) {
  return std::any_of(s.data.begin(), s.data.end(), [](const ind::SeriesPoint& pt) { return pt.color >= 0; });
}

BarSpan bar_span(std::span<const std::int64_t> times, const ind::IndicatorSeries& s) {
  BarSpan out;
  std::size_t bar = 0;
  bool coloured = false;
  for (std::size_t k = 0; k < s.data.size(); ++k) {
    const ind::SeriesPoint& pt = s.data[k];
    coloured |= pt.color >= 0;
    if (!std::isfinite(pt.value)) return {false, 0, 0, any_coloured(s)};
    // Points mostly sit on consecutive bars.
    if (!(bar < times.size() && times[bar] == pt.time)) {
      while (bar < times.size() && times[bar] < pt.time) ++bar;
      if (bar == times.size() || times[bar] != pt.time) return {false, 0, 0, any_coloured(s)};
    }
    if (k == 0) out.from = bar;
    out.last = bar++;
  }
  out.coloured = coloured;
  return out;
}

// The points' values as whole numbers k of 1/scale (scale 10^4, else 10^8) when every
// value is k / scale exactly, |k| < 2^53 and none is -0; empty otherwise (also without
// points). A rounded value of at least 0.1 is such a k of 10^-4 by its making.
struct Ticks {
  double scale = 0;
  ind::ScratchVector<std::int64_t> k;
};

bool ticks_at(const ind::IndicatorSeries& s, double scale, Ticks& out) {
  constexpr double kLimit = 9007199254740992.0;  // 2^53
  const double per_tick = scale / 10000.0;       // ticks of the scale in one of 10^-4
  out.k.resize(s.data.size());
  std::int64_t* const k = out.k.data();
  const ind::SeriesPoint* const points = s.data.data();
  const bool rounded = s.rounded;
  for (std::size_t i = 0; i < s.data.size(); ++i) {
    const double v = points[i].value, a = std::fabs(v);
    double whole;
    if (rounded && a >= 0.1 && a < 1e11) {
      // Such a value is the double nearest to a whole number of 10^-4 (round_point_value).
      whole = static_cast<double>(static_cast<std::int64_t>(a * 10000.0 + 0.5)) * per_tick;
      if (!(whole < kLimit)) return false;
    } else {
      whole = ind::round_half_away(a * scale);
      if (!(whole < kLimit) || whole / scale != a || (a == 0 && std::signbit(v))) return false;
    }
    k[i] = std::signbit(v) ? -static_cast<std::int64_t>(whole) : static_cast<std::int64_t>(whole);
  }
  out.scale = scale;
  return true;
}

Ticks ticks_of(const ind::IndicatorSeries& s) {
  Ticks t;
  if (s.data.empty() || ticks_at(s, 10000.0, t) || ticks_at(s, 100000000.0, t)) return t;
  return {};
}

class ColumnsWriter {
public:
  ColumnsWriter(std::span<const Candle> candles, std::size_t reserve) : times_(candles.size()), out_(reserve) {
    out_.raw(R"({"bars":)");
    char* p = out_.room(2 * kNumberRoom);
    p = json::put_uint(p, candles.size());
    std::memcpy(p, R"(,"check":)", 9);
    p = json::put_uint(p + 9, bar_fingerprint(candles));
    out_.done(p);
    out_.raw(R"(,"times":[)");
    for (std::size_t i = 0; i < candles.size(); ++i) {
      times_[i] = candles[i].time;
      if (i % kRun == 0) p = out_.room(kRun * kNumberRoom);
      if (i > 0) *p++ = ',';
      p = ind::point_text::put_int(p, candles[i].time);
      out_.done(p);
    }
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
  // Writes f(k, p) for k in [0, n) as a JSON array's elements, room asked for a run at a
  // time. f is a copy: what it keeps stays in registers while the characters are written.
  template <class F>
  void numbers(std::size_t n, F f) {
    for (std::size_t k = 0; k < n;) {
      char* p = out_.room(kRun * kNumberRoom);
      for (const std::size_t end = std::min(n, k + kRun); k < end; ++k) {
        *p = ',';
        p += k > 0;
        p = f(k, p);
      }
      out_.done(p);
    }
  }

  void series(const ind::IndicatorSeries& s) {
    out_.string_member(R"({"label":)", s.label);
    out_.string_member(R"(,"color":)", s.color);
    out_.string_member(R"(,"style":)", s.style);
    out_.raw(R"(,"line_width":)");
    char* p = out_.room(kNumberRoom);
    out_.done(json::put_uint(p, s.line_width));

    const BarSpan span = bar_span(times_, s);
    const ind::SeriesPoint* const points = s.data.data();
    const std::size_t n = s.data.size();
    const bool rounded = s.rounded;
    // Slot k of the columns: bar from + k (a point there, or none), or point k.
    const std::size_t slots = !span.on_bars ? n : n == 0 ? 0 : span.last - span.from + 1;
    if (span.on_bars) {
      out_.raw(R"(,"from":)");
      p = out_.room(kNumberRoom);
      out_.done(json::put_uint(p, n == 0 ? 0 : span.from));
      // The bars run with the points: a bar before the next point's time has none.
      const Ticks ticks = ticks_of(s);
      const std::int64_t* const bars = times_.data() + span.from;
      if (ticks.scale != 0) {
        out_.raw(ticks.scale == 10000.0 ? R"(,"scale":10000,"ticks":[)" : R"(,"scale":100000000,"ticks":[)");
        numbers(slots, [points, bars, k = ticks.k.data(), next = std::size_t{0}, before = std::int64_t{0}](
                           std::size_t slot, char* q) mutable {
          if (points[next].time != bars[slot]) {
            std::memcpy(q, "null", 4);
            return q + 4;
          }
          const std::int64_t now = k[next++];
          q = ind::point_text::put_int(q, now - before);
          before = now;
          return q;
        });
      } else {
        out_.raw(R"(,"values":[)");
        numbers(slots, [points, bars, rounded, next = std::size_t{0}](std::size_t slot, char* q) mutable {
          if (points[next].time != bars[slot]) {
            std::memcpy(q, "null", 4);
            return q + 4;
          }
          return ind::point_text::put_point_value(q, points[next++].value, rounded);
        });
      }
    } else {
      out_.raw(R"(,"times":[)");
      numbers(n, [points](std::size_t k, char* q) { return ind::point_text::put_int(q, points[k].time); });
      out_.raw(R"(],"values":[)");
      numbers(n, [points, rounded](std::size_t k, char* q) {
        return ind::point_text::put_point_value(q, points[k].value, rounded);
      });
    }
    out_.raw("]");

    if (span.coloured) {
      // The palette holds the colours the points use, each once, in order of first use.
      std::vector<int> index_of(s.point_colors.size(), -1);
      std::vector<std::size_t> palette;
      for (const ind::SeriesPoint& pt : s.data) {
        if (pt.color < 0) continue;
        int& k = index_of[static_cast<std::size_t>(pt.color)];
        if (k < 0) {
          k = static_cast<int>(palette.size());
          palette.push_back(static_cast<std::size_t>(pt.color));
        }
      }
      out_.raw(R"(,"palette":[)");
      for (std::size_t k = 0; k < palette.size(); ++k) {
        if (k > 0) out_.raw(",");
        out_.string(s.point_colors[palette[k]]);
      }
      out_.raw(R"(],"colors":[)");
      const int* const index = index_of.data();
      const auto put_color = [index](const ind::SeriesPoint& pt, char* q) {
        return ind::point_text::put_int(q, pt.color < 0 ? -1 : index[static_cast<std::size_t>(pt.color)]);
      };
      if (span.on_bars) {
        numbers(slots, [points, put_color, bars = times_.data() + span.from, next = std::size_t{0}](std::size_t slot,
                                                                                                    char* q) mutable {
          if (points[next].time != bars[slot]) {
            std::memcpy(q, "-1", 2);
            return q + 2;
          }
          return put_color(points[next++], q);
        });
      } else {
        numbers(n, [points, put_color](std::size_t k, char* q) { return put_color(points[k], q); });
      }
      out_.raw("]");
    }
    out_.raw("}");
  }

  ind::ScratchVector<std::int64_t> times_;  // of the bars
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
        out.add(
            ind::IndicatorResult{r.id, r.kind, r.pane, ind::compute_indicator(candles, cols, r, up_color, down_color)});
      }
      k.request.reset();  // the result is written and gone
    }
  }
  std::string answer = std::move(out).finish();
  k.call.reset();
  return answer;
}

}  // namespace

std::string indicator_answer_columns(std::span<const Candle> candles, std::span<const ind::IndicatorRequest> requests,
                                     std::string_view up_color, std::string_view down_color) {
  ColumnsWriter out(candles, estimate(candles.size(), requests.size()));
  return answer_with(out, candles, requests, up_color, down_color);
}

std::string indicator_answer_kept_json(std::span<const Candle> candles, std::span<const ind::IndicatorRequest> requests,
                                       std::string_view up_color, std::string_view down_color) {
  if (candles.empty()) return "[]";
  // Room for about 1.5 full series of 40-byte points per request, at most 30 MiB.
  const std::size_t reserve =
      std::min<std::size_t>(128 + requests.size() * (256 + candles.size() * 60), std::size_t{30} << 20);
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
