#include "indicators/indicator_columns.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "indicators/point_text.hpp"
#include "indicators/scratch_arena.hpp"
#include "indicators/series.hpp"
#include "json/json_writer.hpp"
#include "json/number_text.hpp"

namespace quorvel::indicators {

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
  // How much is written; where a cursor into the room stands; back to an earlier size.
  std::size_t size() const { return used_; }
  std::size_t offset(const char* at) const { return static_cast<std::size_t>(at - text_.data()); }
  void cut(std::size_t size) { used_ = size; }
  char* at(std::size_t offset) { return text_.data() + offset; }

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

bool any_coloured(const IndicatorSeries& s) {
  return std::any_of(s.data.begin(), s.data.end(), [](const SeriesPoint& pt) { return pt.color >= 0; });
}

BarSpan bar_span(std::span<const std::int64_t> times, const IndicatorSeries& s) {
  BarSpan out;
  std::size_t bar = 0;
  bool coloured = false;
  for (std::size_t k = 0; k < s.data.size(); ++k) {
    const SeriesPoint& pt = s.data[k];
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
  ScratchVector<std::int64_t> k;
};

// v as a whole number k of 1/scale into `k`, or false when it is none (see Ticks).
[[gnu::always_inline]] inline bool tick_of(double v, double scale, bool rounded, std::int64_t& k) {
  constexpr double kLimit = 9007199254740992.0;  // 2^53
  const double a = std::fabs(v);
  double whole;
  if (rounded && a >= 0.1 && a < 1e11) {
    // Such a value is the double nearest to a whole number of 10^-4 (round_point_value).
    whole = static_cast<double>(static_cast<std::int64_t>(a * 10000.0 + 0.5)) * (scale / 10000.0);
    if (!(whole < kLimit)) return false;
  } else {
    whole = round_half_away(a * scale);
    if (!(whole < kLimit) || whole / scale != a || (a == 0 && std::signbit(v))) return false;
  }
  k = std::signbit(v) ? -static_cast<std::int64_t>(whole) : static_cast<std::int64_t>(whole);
  return true;
}

bool ticks_at(const IndicatorSeries& s, double scale, Ticks& out) {
  out.k.resize(s.data.size());
  std::int64_t* const k = out.k.data();
  const SeriesPoint* const points = s.data.data();
  const bool rounded = s.rounded;
  for (std::size_t i = 0; i < s.data.size(); ++i)
    if (!tick_of(points[i].value, scale, rounded, k[i])) return false;
  out.scale = scale;
  return true;
}

Ticks ticks_of(const IndicatorSeries& s) {
  Ticks t;
  if (s.data.empty() || ticks_at(s, 10000.0, t) || ticks_at(s, 100000000.0, t)) return t;
  return {};
}

class ColumnsWriter {
public:
  ColumnsWriter(std::span<const Candle> candles, std::size_t reserve, TimesList times)
      : times_(candles.size()), out_(reserve) {
    out_.raw(R"({"bars":)");
    char* p = out_.room(2 * kNumberRoom);
    p = json::put_uint(p, candles.size());
    std::memcpy(p, R"(,"check":)", 9);
    p = json::put_uint(p + 9, bar_fingerprint(candles));
    out_.done(p);
    for (std::size_t i = 0; i < candles.size(); ++i) times_[i] = candles[i].time;
    if (times == TimesList::sent) {
      out_.raw(R"(,"times":[)");
      for (std::size_t i = 0; i < candles.size(); ++i) {
        if (i % kRun == 0) p = out_.room(kRun * kNumberRoom);
        if (i > 0) *p++ = ',';
        p = point_text::put_int(p, candles[i].time);
        out_.done(p);
      }
      out_.raw("]");
    }
    out_.raw(R"(,"results":[)");
  }

  void add(const IndicatorResult& r) {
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

  void series(const IndicatorSeries& s) {
    out_.string_member(R"({"label":)", s.label);
    out_.string_member(R"(,"color":)", s.color);
    out_.string_member(R"(,"style":)", s.style);
    out_.raw(R"(,"line_width":)");
    char* p = out_.room(kNumberRoom);
    out_.done(json::put_uint(p, s.line_width));
    if (s.held_at_bars()) {
      bar_series(s);
      out_.raw("}");
      return;
    }

    const BarSpan span = bar_span(times_, s);
    const SeriesPoint* const points = s.data.data();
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
          q = point_text::put_int(q, now - before);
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
          return point_text::put_point_value(q, points[next++].value, rounded);
        });
      }
    } else {
      out_.raw(R"(,"times":[)");
      numbers(n, [points](std::size_t k, char* q) { return point_text::put_int(q, points[k].time); });
      out_.raw(R"(],"values":[)");
      numbers(n, [points, rounded](std::size_t k, char* q) {
        return point_text::put_point_value(q, points[k].value, rounded);
      });
    }
    out_.raw("]");

    if (span.coloured) {
      // The palette holds the colours the points use, each once, in order of first use.
      std::vector<int> index_of(s.point_colors.size(), -1);
      std::vector<std::size_t> palette;
      for (const SeriesPoint& pt : s.data) {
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
      const auto put_color = [index](const SeriesPoint& pt, char* q) {
        return point_text::put_int(q, pt.color < 0 ? -1 : index[static_cast<std::size_t>(pt.color)]);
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

  // A series held at its bars, in one pass over its values (the points of points_of(s):
  // on bars in bar order, finite, rounded). The ticks at 10^4 are tried first, then at
  // 10^8, then plain values; a try that meets a value it cannot hold is written over.
  void bar_series(const IndicatorSeries& s) {
    const BarValues& b = s.at_bars;
    const std::size_t n = std::min(b.values.size(), b.times->size());
    std::size_t from = 0;
    while (from < n && !std::isfinite(b.values[from])) ++from;
    out_.raw(R"(,"from":)");
    char* p = out_.room(kNumberRoom);
    out_.done(json::put_uint(p, from == n ? 0 : from));
    if (from == n) {
      out_.raw(R"(,"values":[])");
      return;
    }
    const bool coloured = !b.colors.empty();
    const std::size_t mark = out_.size();
    if (!bar_column<kTicks4>(b, from, n, coloured)) {
      out_.cut(mark);
      if (all_ticks_at(b, from, n, 100000000.0)) bar_column<kTicks8>(b, from, n, coloured);
      else bar_column<kValues>(b, from, n, coloured);
    }
    if (!coloured) return;
    out_.raw(R"(,"palette":[)");
    for (std::size_t k = 0; k < palette_.size(); ++k) {
      if (k > 0) out_.raw(",");
      out_.string(s.point_colors[palette_[k]]);
    }
    out_.raw(R"(],"colors":[)");
    out_.raw(std::string_view(color_text_.data() + 1, color_used_ - 1));  // without the first comma
    out_.raw("]");
  }

  enum Column { kTicks4, kTicks8, kValues };

  // Whether every point of bars from .. n - 1 is a whole number of 1/scale (see Ticks).
  static bool all_ticks_at(const BarValues& b, std::size_t from, std::size_t n, double scale) {
    double ticks[kChunk], rounded[kChunk];
    for (std::size_t start = from; start < n; start += kChunk) {
      const std::size_t m = std::min(kChunk, n - start);
      point_ticks(b.values.data() + start, m, ticks, rounded);
      for (std::size_t k = 0; k < m; ++k) {
        std::int64_t whole;
        if (ticks[k] >= 0 ? !(ticks[k] * (scale / 10000.0) < 9007199254740992.0)
                          : std::isfinite(rounded[k]) && !tick_of(rounded[k], scale, true, whole))
          return false;
      }
    }
    return true;
  }

  // The values column (and the colours' text beside it) of bars from .. n - 1, `from`
  // holding a point; false when a tick form meets a value it cannot hold. Bars after the
  // last point have no slot.
  template <Column kForm>
  bool bar_column(const BarValues& b, std::size_t from, std::size_t n, bool coloured) {
    return coloured ? bar_column<kForm, true>(b, from, n) : bar_column<kForm, false>(b, from, n);
  }

  // Each slot is written with a comma before it, the first one's over the "[" that opens
  // the column, put back at the end (the colours' text keeps its first comma, left out
  // when it is copied).
  template <Column kForm, bool kColoured>
  bool bar_column(const BarValues& b, std::size_t from, std::size_t n) {
    constexpr double kScale = kForm == kTicks4 ? 10000.0 : 100000000.0;
    out_.raw(kForm == kTicks4   ? R"(,"scale":10000,"ticks":[)"
             : kForm == kTicks8 ? R"(,"scale":100000000,"ticks":[)"
                                : R"(,"values":[)");
    const std::size_t open = out_.size() - 1;
    out_.cut(open);
    const double* const values = b.values.data();
    const std::uint8_t* const color_of = b.colors.data();
    std::size_t last_end = 0;  // where the text ends after the last point
    std::int64_t before = 0;
    // Colours: the palette in order of first use, and the text of each slot's index.
    char* colors = nullptr;
    std::size_t color_end = 0;
    int index_of[256];
    if constexpr (kColoured) {
      palette_.clear();
      std::fill(std::begin(index_of), std::end(index_of), -1);
      if (color_text_.size() < 4 * (n - from) + 8) color_text_.resize(4 * (n - from) + 8);
      colors = color_text_.data();
    }
    char* c = colors;
    double ticks[kChunk], rounded[kChunk];
    for (std::size_t start = from; start < n; start += kChunk) {
      const std::size_t m = std::min(kChunk, n - start);
      point_ticks(values + start, m, ticks, rounded);
      char* const room = out_.room(m * kNumberRoom);
      char* q = room;
      char* last = nullptr;  // the end of the chunk's last point
      for (std::size_t k = 0; k < m; ++k) {
        *q++ = ',';
        if constexpr (kColoured) *c++ = ',';
        const double t = ticks[k], v = rounded[k];
        if (t < 0 && !std::isfinite(v)) {
          std::memcpy(q, "null", 4);
          q += 4;
          if constexpr (kColoured) {
            std::memcpy(c, "-1", 2);
            c += 2;
          }
          continue;
        }
        const bool negative = std::signbit(values[start + k]);
        if constexpr (kForm == kValues) {
          q = t >= 0 ? point_text::put_grid_value(q, negative, static_cast<std::uint64_t>(t))
                     : point_text::put_point_value(q, v, true);
        } else {
          std::int64_t now;
          if (t >= 0) {
            // The rounded value is the double nearest to t ten-thousandths (tick_of's first case).
            const double whole = t * (kScale / 10000.0);
            if (!(whole < 9007199254740992.0)) [[unlikely]]
              return false;
            const auto w = static_cast<std::int64_t>(whole);
            now = negative ? -w : w;
          } else if (!tick_of(v, kScale, true, now)) [[unlikely]] {
            return false;
          }
          q = point_text::put_int(q, now - before);
          before = now;
        }
        last = q;
        if constexpr (kColoured) {
          int& index = index_of[color_of[start + k]];
          if (index < 0) {
            index = static_cast<int>(palette_.size());
            palette_.push_back(color_of[start + k]);
          }
          c = point_text::put_int(c, index);
          color_end = static_cast<std::size_t>(c - colors);
        }
      }
      if (last != nullptr) last_end = out_.offset(last);
      out_.done(q);
    }
    out_.cut(last_end);
    *out_.at(open) = '[';
    out_.raw("]");
    color_used_ = color_end;
    return true;
  }

  static constexpr std::size_t kChunk = 256;  // bars rounded at a time
  ScratchVector<std::int64_t> times_;         // of the bars
  std::vector<std::size_t> palette_;          // point colours in order of first use
  std::string color_text_;
  std::size_t color_used_ = 0;
  Text out_;
  std::size_t results_ = 0;
};

}  // namespace

// About one number per bar and series, at most 30 MiB set aside; a longer answer grows.
std::size_t IndicatorColumnsWriter::reserve_for(std::size_t bars, std::size_t requests) {
  return std::min<std::size_t>(256 + bars * 12 + requests * (256 + bars * 3 * 10), std::size_t{30} << 20);
}

struct IndicatorColumnsWriter::Impl {
  Impl(std::span<const Candle> candles, std::size_t reserve, TimesList times) : out(candles, reserve, times) {}
  ColumnsWriter out;
};

IndicatorColumnsWriter::IndicatorColumnsWriter(std::span<const Candle> candles, std::size_t reserve, TimesList times)
    : impl_(std::make_unique<Impl>(candles, reserve, times)) {}
IndicatorColumnsWriter::~IndicatorColumnsWriter() = default;
void IndicatorColumnsWriter::add(const IndicatorResult& r) { impl_->out.add(r); }
std::string IndicatorColumnsWriter::finish() && { return std::move(impl_->out).finish(); }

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

std::string write_indicator_columns(std::span<const IndicatorResult> results, std::span<const Candle> candles,
                                    TimesList times) {
  ColumnsWriter out(candles, IndicatorColumnsWriter::reserve_for(candles.size(), results.size()), times);
  for (const IndicatorResult& r : results) out.add(r);
  return std::move(out).finish();
}

}  // namespace quorvel::indicators
