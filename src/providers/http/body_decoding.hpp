#pragma once
// Response bodies to UTF-8 text, and short excerpts of them that are safe in error texts.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel::http {

// The charset parameter of a Content-Type value, lower-cased ("" when none).
std::string charset_of(std::string_view content_type);

// Decodes `bytes` from `charset` to UTF-8; bytes that do not decode become U+FFFD.
// The GBK family (gbk, gb2312, gb18030, cp936) is read as GB18030; an unknown
// charset is read as UTF-8.
std::string decode_to_utf8(std::string_view bytes, std::string_view charset);

// At most `max_chars` characters of the body as lossy UTF-8, control characters turned
// into spaces, trimmed, with "…" when cut.
std::string body_excerpt(std::string_view bytes, std::size_t max_chars = 200);

}  // namespace quorvel::http
