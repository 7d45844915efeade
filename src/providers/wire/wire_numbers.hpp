#pragma once
// China-time dates as the text wire formats of the market services write them, and the
// NaN-ignoring extremes of bar prices. Numbers themselves read through util/number_reading.hpp.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace quorvel::wire {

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
