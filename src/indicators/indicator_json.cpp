#include "indicators/indicator_json.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "indicators/series.hpp"
#include "json/json_writer.hpp"
#include "json/number_text.hpp"

namespace quorvel::indicators {
namespace {

static_assert(std::endian::native == std::endian::little);

std::size_t estimated_size(std::span<const IndicatorResult> results) {
  std::size_t points = 0, series = 0;
  for (const auto& r : results)
    for (const auto& s : r.series) {
      ++series;
      points += s.data.size();
    }
  return 128 + results.size() * 64 + series * 96 + points * 40;
}

template <std::size_t N>
char* put(char* p, const char (&text)[N]) {
  std::memcpy(p, text, N - 1);
  return p + N - 1;
}

// Digits of 0 ... 9999 as four characters (first digit in the lowest byte) and, in the
// fifth byte, how many of them to keep: the whole-number table drops leading zeros and
// keeps the last characters, the decimals table drops trailing zeros and keeps the first
// (at least one, so 0 gives ".0").
struct DigitTables {
  std::array<std::uint64_t, 10000> whole{}, decimals{};
  constexpr DigitTables() {
    for (unsigned v = 0; v < 10000; ++v) {
      const std::uint64_t c = std::uint64_t('0' + v / 1000) | std::uint64_t('0' + v / 100 % 10) << 8 |
                              std::uint64_t('0' + v / 10 % 10) << 16 | std::uint64_t('0' + v % 10) << 24;
      const unsigned lead = v >= 1000 ? 4 : v >= 100 ? 3 : v >= 10 ? 2 : 1;
      whole[v] = (c >> (8 * (4 - lead))) | std::uint64_t(lead) << 32;
      const unsigned trail = v % 1000 == 0 ? 1 : v % 100 == 0 ? 2 : v % 10 == 0 ? 3 : 4;
      decimals[v] = c | std::uint64_t(trail) << 32;
    }
  }
};
constexpr DigitTables kDigits;

// Stores the characters of a table entry (8 bytes: the buffer has room) and advances.
char* put_entry(char* p, std::uint64_t entry) {
  std::memcpy(p, &entry, 8);
  return p + (entry >> 32);
}

char* put_whole(char* p, std::uint64_t v) {
  if (v < 10000) return put_entry(p, kDigits.whole[v]);
  return json::put_uint(p, v);
}

// Most point values lie on the 0.0001 grid. For 0.0001 <= |v| < 1e11 a whole number k of
// ten-thousandths has at most 15 significant digits, so when v is the double nearest to
// k / 10000, the digits of k with four decimals (trailing zeros dropped, ".0" kept) are
// the shortest text that reads back to v: the text write_double gives. Answers k (0 for
// zero), or -1 when v is not such a value. A rounded value (round_point_value) of at
// least 0.1 is that double, and |k| < 2^51 makes v * 10000 round back to k: the test is
// skipped. (Smaller rounded values keep four significant digits, off the grid.)
std::int64_t grid_ticks(double v, bool rounded) {
  const double a = std::fabs(v);
  if (a == 0) return 0;
  if (!(a >= 1e-4 && a < 1e11)) return -1;
  // For a rounded value a * 10000 lies within a unit in the last place of k < 2^50, so
  // adding a half and truncating finds k.
  if (rounded && a >= 0.1) return static_cast<std::int64_t>(a * 10000.0 + 0.5);
  const double k = round_half_away(a * 10000.0);
  return k / 10000.0 == a ? static_cast<std::int64_t>(k) : -1;
}

char* put_grid_value(char* p, bool negative, std::uint64_t ticks) {
  *p = '-';
  p += negative;
  p = put_whole(p, ticks / 10000);
  *p++ = '.';
  return put_entry(p, kDigits.decimals[ticks % 10000]);
}

// The text ,{"time":<t>,"value": of every bar, made once per answer: all series share
// the bar times.
class TimePrefixes {
public:
  static constexpr std::size_t kSlot = 48;  // 9 + 20 + 9 characters at most, and the length

  explicit TimePrefixes(std::span<const Candle> candles) : times_(candles.size()), text_(candles.size() * kSlot) {
    for (std::size_t i = 0; i < candles.size(); ++i) {
      times_[i] = candles[i].time;
      char* const slot = &text_[i * kSlot];
      char* p = put_time(slot + 1, candles[i].time);
      slot[0] = static_cast<char>(p - (slot + 1));
    }
  }

  // Writes the prefixes of a series' point times in turn: the cursor walks forward over
  // the bars as the points do; a time that is not found is written directly. Kept in
  // locals, so that the writes of the text need not reload it.
  class Cursor {
  public:
    explicit Cursor(const TimePrefixes& t) : times_(t.times_.data()), n_(t.times_.size()), text_(t.text_.data()) {}
    char* put(char* p, std::int64_t time) {
      if (at_ >= n_ || times_[at_] != time) {
        while (at_ < n_ && times_[at_] < time) ++at_;
        if (at_ >= n_ || times_[at_] != time) return put_time(p, time);
      }
      const char* slot = text_ + at_++ * kSlot;
      std::memcpy(p, slot + 1, kSlot - 1);  // the buffer has room for a whole slot
      return p + static_cast<unsigned char>(slot[0]);
    }

  private:
    const std::int64_t* times_;
    std::size_t n_;
    const char* text_;
    std::size_t at_ = 0;
  };

private:
  static char* put_time(char* p, std::int64_t time) {
    p = put(p, R"(,{"time":)");
    p = json::put_int(p, time);
    return put(p, R"(,"value":)");
  }

  ScratchVector<std::int64_t> times_;
  ScratchVector<char> text_;
};

// Writes the data array of one series. Points are put together in a small buffer that
// stays in the cache and handed to the writer a batch at a time; a batch is the text of
// several array elements with their commas, so the writer's own comma before it is the
// one between two batches.
class DataWriter {
public:
  explicit DataWriter(std::span<const Candle> candles) : prefixes_(candles) {}

  void write(json::JsonWriter& w, const IndicatorSeries& s) {
    w.begin_array();
    colors_.clear();
    std::size_t longest_color = 0;
    for (const auto& c : s.point_colors) {
      std::string key = R"(,"color":)";
      json::write_string(key, c);
      longest_color = std::max(longest_color, key.size());
      colors_.push_back(std::move(key));
    }
    // One point at most: a prefix slot, the value, the colour and "}".
    const std::size_t point_bound = TimePrefixes::kSlot + json::kMaxNumberChars + longest_color + 16;
    const SeriesPoint* const points = s.data.data();
    const std::size_t n = s.data.size();
    const bool rounded = s.rounded, coloured = !colors_.empty();
    const std::string* const colors = colors_.data();
    TimePrefixes::Cursor prefix(prefixes_);
    const auto put_point = [&](char* p, const SeriesPoint& pt) {
      p = prefix.put(p, pt.time);  // starts with a comma
      const std::int64_t ticks = grid_ticks(pt.value, rounded);
      p = ticks >= 0 ? put_grid_value(p, std::signbit(pt.value), static_cast<std::uint64_t>(ticks))
                     : json::put_double(p, pt.value);
      if (coloured && pt.color >= 0) {
        const std::string& c = colors[static_cast<std::size_t>(pt.color)];
        std::memcpy(p, c.data(), c.size());
        p += c.size();
      }
      *p++ = '}';
      return p;
    };
    // The common case, rounded values: values from 0.1 to below 1e11 are whole numbers
    // of ten-thousandths, written from the digit tables without further tests; smaller
    // ones down to 1e-5 are four digits written from the same tables.
    const auto put_rounded_point = [&](char* p, const SeriesPoint& pt) {
      const double a = std::fabs(pt.value);
      if (a >= 1e-5 && a < 0.1) {
        // Four significant digits k at 10^-(j + 3) for |v| in [10^-j, 10^-(j - 1)): when
        // v is the double nearest to that, "0.", j - 1 zeros and the digits of k
        // (trailing zeros dropped) are the shortest text that reads back to v, in
        // write_double's plain form.
        const int j = a >= 0.01 ? 2 : a >= 0.001 ? 3 : a >= 0.0001 ? 4 : 5;
        constexpr double kScale[] = {1e5, 1e6, 1e7, 1e8};
        const double scale = kScale[j - 2];
        const auto k = static_cast<std::uint64_t>(a * scale + 0.5);
        if (k < 1000 || k > 9999 || static_cast<double>(k) / scale != a) return put_point(p, pt);
        p = prefix.put(p, pt.time);
        *p = '-';
        p += std::signbit(pt.value);
        std::memcpy(p, "0.0000", 6);
        p = put_entry(p + j + 1, kDigits.decimals[k]);
      } else {
        if (!(a >= 0.1 && a < 1e11)) return put_point(p, pt);
        p = prefix.put(p, pt.time);
        const auto ticks = static_cast<std::uint64_t>(a * 10000.0 + 0.5);
        *p = '-';
        p += std::signbit(pt.value);
        const std::uint64_t whole = ticks / 10000;
        p = whole < 10000 ? put_entry(p, kDigits.whole[whole]) : json::put_uint(p, whole);
        *p++ = '.';
        p = put_entry(p, kDigits.decimals[ticks - whole * 10000]);
      }
      if (coloured && pt.color >= 0) {
        const std::string& c = colors[static_cast<std::size_t>(pt.color)];
        std::memcpy(p, c.data(), c.size());
        p += c.size();
      }
      *p++ = '}';
      return p;
    };
    if (buf_.size() < kBatch + point_bound) buf_.resize(kBatch + point_bound);
    char* const begin = buf_.data();
    char* const flush_at = begin + kBatch;
    char* p = begin;
    const auto flush_if_full = [&] {
      if (p >= flush_at) {
        w.raw(std::string_view(begin + 1, static_cast<std::size_t>(p - begin - 1)));
        p = begin;
      }
    };
    if (rounded) {
      for (std::size_t i = 0; i < n; ++i) {
        p = put_rounded_point(p, points[i]);
        flush_if_full();
      }
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        p = put_point(p, points[i]);
        flush_if_full();
      }
    }
    if (p != begin) w.raw(std::string_view(begin + 1, static_cast<std::size_t>(p - begin - 1)));
    w.end_array();
  }

private:
  static constexpr std::size_t kBatch = 16 * 1024;
  TimePrefixes prefixes_;
  std::string buf_;
  std::vector<std::string> colors_;
};

}  // namespace

struct IndicatorAnswerWriter::Impl {
  Impl(std::span<const Candle> candles, std::size_t reserve) : w(reserve), data(candles) { w.begin_array(); }
  json::JsonWriter w;
  DataWriter data;
};

IndicatorAnswerWriter::IndicatorAnswerWriter(std::span<const Candle> candles, std::size_t reserve)
    : impl_(std::make_unique<Impl>(candles, reserve)) {}

IndicatorAnswerWriter::~IndicatorAnswerWriter() = default;

void IndicatorAnswerWriter::add(const IndicatorResult& r) {
  json::JsonWriter& w = impl_->w;
  w.begin_object().field("id", r.id).field("kind", r.kind).field("pane", r.pane);
  w.key("series").begin_array();
  for (const IndicatorSeries& s : r.series) {
    w.begin_object().field("label", s.label).field("color", s.color).field("style", s.style);
    w.field("line_width", static_cast<std::uint64_t>(s.line_width));
    w.key("data");
    impl_->data.write(w, s);
    w.end_object();
  }
  w.end_array().end_object();
}

std::string IndicatorAnswerWriter::finish() && {
  impl_->w.end_array();
  return std::move(impl_->w).str();
}

std::string write_indicator_results(std::span<const IndicatorResult> results, std::span<const Candle> candles) {
  IndicatorAnswerWriter w(candles, estimated_size(results));
  for (const IndicatorResult& r : results) w.add(r);
  return std::move(w).finish();
}

}  // namespace quorvel::indicators
