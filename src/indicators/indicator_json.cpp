#include "indicators/indicator_json.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "indicators/point_text.hpp"
#include "indicators/series.hpp"
#include "json/json_writer.hpp"
#include "json/number_text.hpp"

namespace quorvel::indicators {
namespace {

std::size_t estimated_size(std::span<const IndicatorResult> results) {
  std::size_t points = 0, series = 0;
  for (const auto& r : results)
    for (const auto& s : r.series) {
      ++series;
      points += s.held_at_bars() ? s.at_bars.values.size() : s.data.size();
    }
  return 128 + results.size() * 64 + series * 96 + points * 40;
}

template <std::size_t N>
char* put(char* p, const char (&text)[N]) {
  std::memcpy(p, text, N - 1);
  return p + N - 1;
}

// The text },{"time":<t>,"value": of every bar, made once per answer: all series share
// the bar times. It closes the point before and opens this one, so a point is a prefix
// and a value (and a colour). Each text sits in a slot of its own with its length beside;
// a longer one than a slot holds (times of more than 13 digits) has length 0 and is
// written directly.
class TimePrefixes {
public:
  static constexpr std::size_t kSlot = 32;

  explicit TimePrefixes(std::span<const Candle> candles) {
    ScratchVector<std::int64_t> times(candles.size());
    for (std::size_t i = 0; i < candles.size(); ++i) times[i] = candles[i].time;
    make(times);
  }

  // The texts of these bar times instead.
  void make(std::span<const std::int64_t> times) {
    times_.assign(times.begin(), times.end());
    lengths_.resize(times.size());
    text_.resize(times.size() * kSlot);
    for (std::size_t i = 0; i < times.size(); ++i) {
      char whole[64];
      const auto n = static_cast<std::size_t>(put_time(whole, times[i]) - whole);
      lengths_[i] = n <= kSlot ? static_cast<unsigned char>(n) : 0;
      std::memcpy(&text_[i * kSlot], whole, std::min(n, kSlot));
    }
  }

  bool holds(std::span<const std::int64_t> times) const {
    return times.size() == times_.size() && std::equal(times.begin(), times.end(), times_.begin());
  }

  // The table in plain pointers, for a loop that keeps them in registers while it stores
  // characters (which the compiler must assume may change any member).
  struct Table {
    const std::int64_t* times;
    const unsigned char* lengths;
    const char* text;
    std::size_t bars;
  };
  Table table() const { return {times_.data(), lengths_.data(), text_.data(), times_.size()}; }

  struct Put {
    char* p;
    std::size_t at;
  };
  // Writes the prefix of a point at `time`; `at` walks forward over the bars as the
  // points do, the common case being the next bar.
  [[gnu::always_inline]] static Put prefix(const Table& t, char* p, std::size_t at, std::int64_t time) {
    if (at < t.bars && t.times[at] == time && t.lengths[at] != 0) [[likely]] {
      std::memcpy(p, t.text + at * kSlot, kSlot);  // the buffer has room for a whole slot
      return {p + t.lengths[at], at + 1};
    }
    return put_searching(t, p, at, time);
  }

  // The prefix of a point at bar `at` of the table.
  [[gnu::always_inline]] static char* prefix_at(const Table& t, char* p, std::size_t at) {
    if (t.lengths[at] != 0) [[likely]] {
      std::memcpy(p, t.text + at * kSlot, kSlot);
      return p + t.lengths[at];
    }
    return put_time(p, t.times[at]);
  }

  // Room one prefix takes in the buffer at most.
  static constexpr std::size_t kRoom = 10 + 20 + 9 + kSlot;

private:
  [[gnu::noinline]] static Put put_searching(const Table& t, char* p, std::size_t at, std::int64_t time) {
    while (at < t.bars && t.times[at] < time) ++at;
    if (at < t.bars && t.times[at] == time && t.lengths[at] != 0) {
      std::memcpy(p, t.text + at * kSlot, kSlot);
      return {p + t.lengths[at], at + 1};
    }
    // Not a bar time, or too long for a slot: the cursor stays for the next point.
    return {put_time(p, time), at < t.bars && t.times[at] == time ? at + 1 : at};
  }

  static char* put_time(char* p, std::int64_t time) {
    p = put(p, R"(},{"time":)");
    p = point_text::put_int(p, time);
    return put(p, R"(,"value":)");
  }

  ScratchVector<std::int64_t> times_;
  ScratchVector<unsigned char> lengths_;
  ScratchVector<char> text_;
};

// Writes the data array of one series. Points are put together in a small buffer that
// stays in the cache and appended to the answer a batch at a time.
class DataWriter {
public:
  explicit DataWriter(std::span<const Candle> candles) : prefixes_(candles) {}

  void write(std::string& out, const IndicatorSeries& s) {
    out += '[';
    colors_.clear();
    std::size_t longest_color = 0;
    for (const auto& c : s.point_colors) {
      std::string key = R"(,"color":)";
      json::write_string(key, c);
      longest_color = std::max(longest_color, key.size());
      colors_.push_back(std::move(key));
    }
    // One point at most: a prefix, the value, the colour (in a slot of its own) and "}".
    const std::size_t point_bound =
        TimePrefixes::kRoom + json::kMaxNumberChars + std::max(longest_color, kColorSlot) + 16;
    if (buf_.size() < kBatch + point_bound) buf_.resize(kBatch + point_bound);
    const bool coloured = !colors_.empty();
    if (s.held_at_bars()) {
      const BarValues& b = s.at_bars;
      // The series of a call share their times: the table is made for them once.
      if (b.times != table_times_) {
        if (!prefixes_.holds(*b.times)) prefixes_.make(*b.times);
        table_times_ = b.times;
      }
      if (coloured && !b.colors.empty()) {
        slotted_colors_ = longest_color <= kColorSlot;
        color_slots_.assign(colors_.size() * kColorSlot, '\0');
        for (std::size_t k = 0; k < colors_.size(); ++k)
          std::memcpy(&color_slots_[k * kColorSlot], colors_[k].data(), std::min(colors_[k].size(), kColorSlot));
        bar_points<true>(out, b);
      } else {
        bar_points<false>(out, b);
      }
    } else if (s.rounded) {
      if (coloured) points<true, true>(out, s);
      else points<true, false>(out, s);
    } else {
      if (coloured) points<false, true>(out, s);
      else points<false, false>(out, s);
    }
    out += ']';
  }

private:
  template <bool kRounded, bool kColoured>
  void points(std::string& out, const IndicatorSeries& s) {
    const SeriesPoint* pt = s.data.data();
    const SeriesPoint* const end = pt + s.data.size();
    const std::string* const colors = colors_.data();
    const TimePrefixes::Table bars = prefixes_.table();
    Batch batch(out, buf_.data());
    char* p = batch.begin;
    std::size_t at = 0;
    // The last unrounded value written and its text; to begin with a NaN, whose text is null.
    double last_value = std::bit_cast<double>(~std::uint64_t{0});
    char last_text[json::kMaxNumberChars] = "null";
    std::size_t last_length = 4;
    for (; pt != end; ++pt) {
      const SeriesPoint q = *pt;  // read before the characters are stored
      const TimePrefixes::Put put = TimePrefixes::prefix(bars, p, at, q.time);
      at = put.at;
      if constexpr (kRounded) {
        p = point_text::put_point_value(put.p, q.value, true);
      } else if (std::memcmp(&q.value, &last_value, sizeof last_value) == 0) {
        // Unrounded lines (SUPERTREND's bands) often hold the value before: its text again.
        std::memcpy(put.p, last_text, sizeof last_text);
        p = put.p + last_length;
      } else {
        p = point_text::put_point_value(put.p, q.value, false);
        last_value = q.value;
        last_length = static_cast<std::size_t>(p - put.p);
        std::memcpy(last_text, put.p, sizeof last_text);
      }
      if (kColoured && q.color >= 0) {
        const std::string& c = colors[static_cast<std::size_t>(q.color)];
        std::memcpy(p, c.data(), c.size());
        p += c.size();
      }
      p = batch.next(p);
    }
    batch.close(p);
  }

  // The points of values at bars: a chunk of bars rounded at a time, then a point written
  // for each finite value.
  template <bool kColoured>
  void bar_points(std::string& out, const BarValues& b) {
    const std::size_t n = std::min(b.values.size(), b.times->size());
    const double* const values = b.values.data();
    const std::uint8_t* const color_of = b.colors.data();
    const std::string* const colors = colors_.data();
    const char* const color_slots = color_slots_.data();
    const bool slotted = slotted_colors_;
    const TimePrefixes::Table bars = prefixes_.table();
    Batch batch(out, buf_.data());
    char* p = batch.begin;
    std::size_t start = 0;
    while (start < n && !std::isfinite(values[start])) ++start;  // the warm-up has no points
    double ticks[kChunk], rounded[kChunk];
    for (; start < n; start += kChunk) {
      const std::size_t m = std::min(kChunk, n - start);
      point_ticks(values + start, m, ticks, rounded);
      for (std::size_t k = 0; k < m; ++k) {
        const double t = ticks[k];
        const std::size_t bar = start + k;
        const std::size_t length = bars.lengths[bar];
        // Ticks are whole numbers below 10^15, or -1: one comparison takes the common ones.
        const auto whole_ticks = static_cast<std::uint64_t>(static_cast<std::int64_t>(t));
        if (whole_ticks < point_text::kSmallGridTicks && length != 0) [[likely]] {
          p = point_text::put_slot_and_small_grid_value(p, bars.text + bar * TimePrefixes::kSlot, length,
                                                        std::bit_cast<std::uint64_t>(values[bar]),
                                                        static_cast<std::uint32_t>(whole_ticks));
        } else {
          if (t < 0 && !std::isfinite(rounded[k])) continue;
          char* const q = TimePrefixes::prefix_at(bars, p, bar);
          p = t >= 0 ? point_text::put_grid_value(q, std::signbit(values[bar]), static_cast<std::uint64_t>(t))
                     : point_text::put_point_value(q, rounded[k], true);
        }
        if constexpr (kColoured) {
          const std::size_t c = color_of[bar];
          if (slotted) [[likely]] {
            std::memcpy(p, color_slots + c * kColorSlot, kColorSlot);
            p += colors[c].size();
          } else {
            std::memcpy(p, colors[c].data(), colors[c].size());
            p += colors[c].size();
          }
        }
        p = batch.next(p);
      }
    }
    batch.close(p);
  }

  // The buffer a series' points are written into, appended to the answer each time it
  // fills. Each point's text starts with "},", which the first's leaves out.
  struct Batch {
    std::string& out;
    char* const begin;
    const char* from;
    std::uintptr_t to_answer;  // from a character in the buffer to where the answer will hold it

    Batch(std::string& answer, char* buffer) : out(answer), begin(buffer), from(buffer + 2), to_answer(landing()) {}

    // After a point that ends at p: asks for the answer's line a little ahead of where p's
    // character will land (a prefetch reads nothing and never faults), so that appending
    // finds its lines in the cache instead of fetching each only as it writes it; appends
    // a full buffer. Answers where the next point goes.
    [[gnu::always_inline]] char* next(char* p) {
      __builtin_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(p) + to_answer + kAhead), 1);
      if (p < begin + kBatch) [[likely]]
        return p;
      out.append(from, static_cast<std::size_t>(p - from));
      from = begin;
      to_answer = landing();
      return begin;
    }
    // Closes the last point and appends the rest; nothing when no point was written (no
    // byte in the buffer and no buffer appended).
    void close(char* p) {
      if (p == begin && from != begin) return;
      *p++ = '}';
      out.append(from, static_cast<std::size_t>(p - from));
    }

  private:
    std::uintptr_t landing() const {
      return reinterpret_cast<std::uintptr_t>(out.data() + out.size()) - reinterpret_cast<std::uintptr_t>(from);
    }
  };

  static constexpr std::size_t kAhead = 1024;
  static constexpr std::size_t kBatch = 16 * 1024;
  static constexpr std::size_t kChunk = 256;     // bars rounded at a time
  static constexpr std::size_t kColorSlot = 32;  // room for a colour member of the common length
  TimePrefixes prefixes_;
  BarTimes table_times_;  // the times the prefixes are of, once a series held at bars asked
  std::string buf_;
  std::vector<std::string> colors_;
  std::string color_slots_;
  bool slotted_colors_ = false;
};

// A string member: `key_text` (the key with its quotes and colon, and a comma before it
// where needed) and the value as a JSON string.
void put_member(std::string& out, std::string_view key_text, std::string_view value) {
  out += key_text;
  json::write_string(out, value);
}

}  // namespace

struct IndicatorAnswerWriter::Impl {
  Impl(std::span<const Candle> candles, std::size_t reserve) : data(candles) {
    out.reserve(reserve);
    out += '[';
  }
  std::string out;
  DataWriter data;
  bool first = true;
};

IndicatorAnswerWriter::IndicatorAnswerWriter(std::span<const Candle> candles, std::size_t reserve)
    : impl_(std::make_unique<Impl>(candles, reserve)) {}

IndicatorAnswerWriter::~IndicatorAnswerWriter() = default;

void IndicatorAnswerWriter::add(const IndicatorResult& r) {
  std::string& out = impl_->out;
  put_member(out, impl_->first ? R"({"id":)" : R"(,{"id":)", r.id);
  impl_->first = false;
  put_member(out, R"(,"kind":)", r.kind);
  put_member(out, R"(,"pane":)", r.pane);
  out += R"(,"series":[)";
  for (std::size_t i = 0; i < r.series.size(); ++i) {
    const IndicatorSeries& s = r.series[i];
    put_member(out, i == 0 ? R"({"label":)" : R"(,{"label":)", s.label);
    put_member(out, R"(,"color":)", s.color);
    put_member(out, R"(,"style":)", s.style);
    out += R"(,"line_width":)";
    json::write_uint(out, s.line_width);
    out += R"(,"data":)";
    impl_->data.write(out, s);
    out += '}';
  }
  out += "]}";
}

std::string IndicatorAnswerWriter::finish() && {
  impl_->out += ']';
  return std::move(impl_->out);
}

std::string write_indicator_results(std::span<const IndicatorResult> results, std::span<const Candle> candles) {
  IndicatorAnswerWriter w(candles, estimated_size(results));
  for (const IndicatorResult& r : results) w.add(r);
  return std::move(w).finish();
}

}  // namespace quorvel::indicators
