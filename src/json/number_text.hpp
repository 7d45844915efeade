#pragma once
// Number texts written straight into a character buffer: the texts of write_double and
// write_int (json_writer.hpp), byte for byte, at a fraction of their cost. For answers
// that write many numbers.

#include <cstddef>
#include <cstdint>

namespace quorvel::json {

// Room a caller leaves for one number text.
inline constexpr std::size_t kMaxNumberChars = 48;

// The shortest text that reads back to v (as write_double writes it) at p; answers the
// end. p must have room for kMaxNumberChars characters.
char* put_double(char* p, double v);
char* put_int(char* p, std::int64_t v);
char* put_uint(char* p, std::uint64_t v);

}  // namespace quorvel::json
