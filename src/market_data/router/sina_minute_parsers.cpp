/*
 * Turns the text of a minute-bar answer into a sorted candle list, with one reading path for both
 * shapes. Each public parser picks the JSON array and a table of member names; read_rows walks the
 * array, read_row builds a bar from each object, and the list is then sorted and deduplicated by
 * date. A bad row is dropped on its own, while a JSON read error fails the whole answer and
 * becomes an error result. No state is kept between calls.
 */
#include "market_data/router/sina_minute_parsers.hpp"

#include <algorithm>
#include <cmath>

#include <date/date.h>

#include "json/json_reader.hpp"
#include "market/candle_dedup.hpp"
#include "market/china_time.hpp"
#include "util/number_reading.hpp"
#include "util/text.hpp"

namespace quorvel {

namespace {

struct MemberNames {
  std::string_view time, open, high, low, close, volume, turnover;  // empty: none
};
constexpr MemberNames kFxMembers{"d", "o", "h", "l", "c", {}, {}};
constexpr MemberNames kCnMembers{"day", "open", "high", "low", "close", "volume", "amount"};

// A JSON number, or a text that reads whole as a decimal number (not trimmed); anything
// else, or a value that is not finite, reads 0.
double read_price(json::JsonReader& r) {
  double v = 0;
  switch (r.peek()) {
    case json::JsonReader::Type::Number: v = r.read_f64(); break;
    case json::JsonReader::Type::String: v = read_decimal(r.read_string_view()).value_or(0); break;
    default: r.skip(); return 0;
  }
  return std::isfinite(v) ? v : 0;
}

// Checks the bounds first and takes digits only, so a sign or a space inside a field fails. On
// failure `out` may hold a partial number.
bool read_digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

std::optional<Candle> read_row(json::JsonReader& r, const MemberNames& m) {
  std::optional<std::int64_t> at;
  double o = 0, h = 0, l = 0, c = 0, vol = 0, amount = 0;
  r.read_object([&](std::string_view key) {
    if (key == m.time) {
      if (r.peek() == json::JsonReader::Type::String) at = parse_china_datetime_ms(r.read_string());
      else r.skip();
    } else if (key == m.open) {
      o = read_price(r);
    } else if (key == m.high) {
      h = read_price(r);
    } else if (key == m.low) {
      l = read_price(r);
    } else if (key == m.close) {
      c = read_price(r);
    } else if (!m.volume.empty() && key == m.volume) {
      vol = read_price(r);
    } else if (!m.turnover.empty() && key == m.turnover) {
      amount = read_price(r);
    } else {
      r.skip();
    }
  });
  // An unreadable close was read as 0, so this test drops it too. The close must be positive
  // because it stands in for a missing open below.
  if (!at || !(c > 0)) return std::nullopt;
  const double open = o > 0 ? o : c;
  Candle bar;
  bar.date_ms = *at;
  bar.time = *at / 1000;
  bar.open = open;
  // Widens the range to hold open and close, and ignores a missing low: open 10, high 10.1, low 0,
  // close 10.2 gives high 10.2 and low 10.
  bar.high = std::max({h, open, c});
  bar.low = std::min(c, l > 0 ? std::min(l, open) : open);
  bar.close = c;
  bar.volume = vol;
  bar.turnover = amount;
  return bar;
}

// Reads the array; throws json::JsonReadError for anything that is not one.
CandleList read_rows(std::string_view array_text, const MemberNames& m) {
  json::JsonReader r(array_text);
  CandleList bars;
  r.read_array([&] {
    if (r.peek() != json::JsonReader::Type::Object) {
      r.skip();
      return;
    }
    if (auto bar = read_row(r, m)) bars.push_back(*bar);
  });
  r.finish();
  sort_candles_by_date(bars);
  dedup_candles_by_date(bars);
  return bars;
}

}  // namespace

std::optional<std::int64_t> parse_china_datetime_ms(std::string_view text) {
  const std::string_view s = trim_ws(text);
  // The length is tested first, which keeps the fixed indexes after it within the text.
  if (s.size() != 19 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' || s[16] != ':') return std::nullopt;
  int y = 0, mo = 0, d = 0, hh = 0, mm = 0, ss = 0;
  if (!read_digits(s, 0, 4, y) || !read_digits(s, 5, 2, mo) || !read_digits(s, 8, 2, d) || !read_digits(s, 11, 2, hh) ||
      !read_digits(s, 14, 2, mm) || !read_digits(s, 17, 2, ss))
    return std::nullopt;
  const date::year_month_day ymd{date::year{y}, date::month{static_cast<unsigned>(mo)},
                                 date::day{static_cast<unsigned>(d)}};
  // Digits alone can still name no real day: 2024-02-30 is refused here, as is a second of 60.
  if (!ymd.ok() || hh > 23 || mm > 59 || ss > 59) return std::nullopt;
  // For "2024-03-05 10:05:00" this adds 36000 + 300 + 0 = 36300 seconds to that day's China
  // midnight.
  const std::int64_t secs = china_midnight_secs(date::sys_days{ymd}) + hh * 3600 + mm * 60 + ss;
  return secs * 1000;
}

Result<CandleList> parse_sina_fx_minute_candles(std::string_view text) {
  const std::size_t open = text.find('[');
  if (open == std::string_view::npos) return err("新浪外汇分钟线格式异常");
  const std::size_t close = text.rfind(']');
  if (close == std::string_view::npos || close < open) return err("新浪外汇分钟线缺少结束符");
  try {
    // Cuts from the first '[' to the last ']', both included, so `var _fx=([...]);` leaves just
    // the array.
    return read_rows(text.substr(open, close - open + 1), kFxMembers);
  } catch (const json::JsonReadError& e) {
    return err(std::string("解析新浪外汇分钟线 JSON 失败: ") + e.what());
  }
}

Result<CandleList> parse_sina_cn_minute_candles(std::string_view body) {
  try {
    return read_rows(body, kCnMembers);
  } catch (const json::JsonReadError& e) {
    return err(std::string("解析 A 股分钟 K 线失败: ") + e.what());
  }
}

}  // namespace quorvel
