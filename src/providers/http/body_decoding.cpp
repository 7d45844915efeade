#include "providers/http/body_decoding.hpp"

#include <iconv.h>
#include <cerrno>

#include "providers/http/http_types.hpp"
#include "util/text.hpp"

namespace quorvel::http {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

std::string iconv_name(std::string_view charset) {
  const std::string c = ascii_lower(trim_ws(charset));
  if (c == "gbk" || c == "gb2312" || c == "gb18030" || c == "x-gbk" || c == "cp936" || c == "gb_2312-80" ||
      c == "euc-cn")
    return "GB18030";
  if (c.empty() || c == "utf8") return "UTF-8";
  return c;
}

class Converter {
public:
  explicit Converter(const std::string& from) : cd_(iconv_open("UTF-8", from.c_str())) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) cd_ = iconv_open("UTF-8", "UTF-8");
  }
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  std::string run(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2 + 16);
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    char buf[4096];
    while (in_left > 0) {
      char* o = buf;
      std::size_t o_left = sizeof buf;
      const std::size_t r = iconv(cd_, &in, &in_left, &o, &o_left);
      out.append(buf, static_cast<std::size_t>(o - buf));
      if (r != static_cast<std::size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      out += kReplacement;
      if (errno == EINVAL) break;  // a sequence cut short at the end
      ++in;                        // EILSEQ: skip one byte
      --in_left;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
  }

private:
  iconv_t cd_;
};

}  // namespace

std::string charset_of(std::string_view content_type) {
  const std::string ct = ascii_lower(content_type);
  std::size_t pos = 0;
  while ((pos = ct.find("charset", pos)) != std::string::npos) {
    std::size_t i = pos + 7;
    while (i < ct.size() && ct[i] == ' ') ++i;
    if (i >= ct.size() || ct[i] != '=') {
      pos = i;
      continue;
    }
    ++i;
    while (i < ct.size() && ct[i] == ' ') ++i;
    const bool quoted = i < ct.size() && ct[i] == '"';
    if (quoted) ++i;
    std::size_t end = i;
    while (end < ct.size() && ct[end] != ';' && ct[end] != '"' && ct[end] != ' ') ++end;
    return ct.substr(i, end - i);
  }
  return {};
}

std::string decode_to_utf8(std::string_view bytes, std::string_view charset) {
  return Converter(iconv_name(charset)).run(bytes);
}

std::string body_excerpt(std::string_view bytes, std::size_t max_chars) {
  std::string text = decode_to_utf8(bytes, "utf-8");
  std::string clean;
  clean.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      clean += ' ';
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      clean += ' ';  // C1 controls U+0080 ... U+009F
      ++i;
    } else {
      clean += static_cast<char>(c);
    }
  }
  const std::string_view t = trim_ws(clean);
  if (utf8_count(t) <= max_chars) return std::string(t);
  return std::string(utf8_prefix(t, max_chars)) + "…";
}

std::string Response::text(std::string_view fallback_charset) const {
  const std::string declared = charset_of(content_type);
  return decode_to_utf8(body, declared.empty() ? fallback_charset : declared);
}

std::string Response::text_lossy_utf8() const { return decode_to_utf8(body, "utf-8"); }

}  // namespace quorvel::http
