#include "indicators/indicator_json.hpp"

#include <algorithm>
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
      points += s.data.size();
    }
  return 128 + results.size() * 64 + series * 96 + points * 40;
}

template <std::size_t N>
char* put(char* p, const char (&text)[N]) {
  std::memcpy(p, text, N - 1);
  return p + N - 1;
}

// The text ,{"time":<t>,"value": of every bar, made once per answer: all series share
// the bar times. Each text sits in a slot of its own with its length beside; a longer
// one than a slot holds (times of more than 14 digits) has length 0 and is written
// directly.
class TimePrefixes {
public:
  static constexpr std::size_t kSlot = 32;

  explicit TimePrefixes(std::span<const Candle> candles)
      : times_(candles.size()), lengths_(candles.size()), text_(candles.size() * kSlot) {
    for (std::size_t i = 0; i < candles.size(); ++i) {
      times_[i] = candles[i].time;
      char whole[64];
      const auto n = static_cast<std::size_t>(put_time(whole, candles[i].time) - whole);
      lengths_[i] = n <= kSlot ? static_cast<unsigned char>(n) : 0;
      std::memcpy(&text_[i * kSlot], whole, std::min(n, kSlot));
    }
  }

  // Writes the prefix of a point at `time`; `at` walks forward over the bars as the
  // points do, the common case being the next bar.
  struct Put {
    char* p;
    std::size_t at;
  };
  [[gnu::always_inline]] Put prefix(char* p, std::size_t at, std::int64_t time) const {
    if (at < times_.size() && times_[at] == time && lengths_[at] != 0) [[likely]] {
      std::memcpy(p, &text_[at * kSlot], kSlot);  // the buffer has room for a whole slot
      return {p + lengths_[at], at + 1};
    }
    return put_searching(p, at, time);
  }

  // Room one prefix takes in the buffer at most.
  static constexpr std::size_t kRoom = 9 + 20 + 9 + kSlot;

private:
  [[gnu::noinline]] Put put_searching(char* p, std::size_t at, std::int64_t time) const {
    while (at < times_.size() && times_[at] < time) ++at;
    if (at < times_.size() && times_[at] == time && lengths_[at] != 0) {
      std::memcpy(p, &text_[at * kSlot], kSlot);
      return {p + lengths_[at], at + 1};
    }
    // Not a bar time, or too long for a slot: the cursor stays for the next point.
    return {put_time(p, time), at < times_.size() && times_[at] == time ? at + 1 : at};
  }

  static char* put_time(char* p, std::int64_t time) {
    p = put(p, R"(,{"time":)");
    p = json::put_int(p, time);
    return put(p, R"(,"value":)");
  }

  ScratchVector<std::int64_t> times_;
  ScratchVector<unsigned char> lengths_;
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
    // One point at most: a prefix, the value, the colour and "}".
    const std::size_t point_bound = TimePrefixes::kRoom + json::kMaxNumberChars + longest_color + 16;
    if (buf_.size() < kBatch + point_bound) buf_.resize(kBatch + point_bound);
    const bool coloured = !colors_.empty();
    if (s.rounded) {
      if (coloured) points<true, true>(w, s);
      else points<true, false>(w, s);
    } else {
      if (coloured) points<false, true>(w, s);
      else points<false, false>(w, s);
    }
    w.end_array();
  }

private:
  template <bool kRounded, bool kColoured>
  void points(json::JsonWriter& w, const IndicatorSeries& s) {
    const SeriesPoint* pt = s.data.data();
    const SeriesPoint* const end = pt + s.data.size();
    const std::string* const colors = colors_.data();
    char* const begin = buf_.data();
    char* const flush_at = begin + kBatch;
    char* p = begin;
    std::size_t at = 0;
    for (; pt != end; ++pt) {
      const TimePrefixes::Put put = prefixes_.prefix(p, at, pt->time);  // starts with a comma
      at = put.at;
      p = point_text::put_point_value(put.p, pt->value, kRounded);
      if (kColoured && pt->color >= 0) {
        const std::string& c = colors[static_cast<std::size_t>(pt->color)];
        std::memcpy(p, c.data(), c.size());
        p += c.size();
      }
      *p++ = '}';
      if (p >= flush_at) [[unlikely]] {
        w.raw(std::string_view(begin + 1, static_cast<std::size_t>(p - begin - 1)));
        p = begin;
      }
    }
    if (p != begin) w.raw(std::string_view(begin + 1, static_cast<std::size_t>(p - begin - 1)));
  }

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
