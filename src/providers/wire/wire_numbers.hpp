#pragma once
// Numbers and China-time dates as the text wire formats of the market services write them.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace quorvel::wire {

// A decimal floating-point number filling the whole text (no trimming): an optional sign,
// digits with an optional point, an optional exponent; "inf", "infinity" and "nan" read
// as such. Anything else does not read.
std::optional<double> read_decimal(std::string_view s);

// read_decimal of the text trimmed of white space.
std::optional<double> read_trimmed_decimal(std::string_view s);

// The trimmed text as a finite number, else 0.
double finite_or_zero(std::string_view s);

// A decimal integer filling the whole text: an optional '+' or '-', then only the digits
// 0-9, within the signed 64-bit range.
std::optional<std::int64_t> read_int64(std::string_view s);

// Unix milliseconds of 00:00 China time (UTC+8) on the date "%Y-%m-%d" (nothing trimmed).
std::optional<std::int64_t> china_date_ms(std::string_view ymd);

// Unix milliseconds of a China-time wall clock written "%Y{sep}%m{sep}%d %H:%M:%S".
std::optional<std::int64_t> china_datetime_ms(std::string_view text, char date_sep);

// Unix milliseconds of a China-time wall clock written "%Y%m%d%H%M%S" (14 digits).
std::optional<std::int64_t> china_compact_datetime_ms(std::string_view text);

// The largest / smallest of the values, passing over NaN (NaN when all are NaN).
double max_ignoring_nan(std::initializer_list<double> values);
double min_ignoring_nan(std::initializer_list<double> values);

}  // namespace quorvel::wire
