/*
 * Parses JSON text into a nlohmann tree, or walks a top-level array of arrays and hands each row
 * to a callback. Both modes move one cursor, p_, forward over the caller's text and share the
 * steps for strings, numbers and literals. A failing step stores its message through fail() and
 * returns false, which callers pass up until run() or rows() makes it an error result. A Reader
 * serves one pass, since cursor and error are not reset; the functions at the end make a new one
 * per call.
 */
#include "providers/wire/json_reader.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <functional>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

#include "providers/wire/wire_numbers.hpp"

namespace quorvel::wire {

namespace {

using nlohmann::json;
// Bounds the recursion between value(), object() and array(), and so the stack used. The outermost
// container has depth 1, so 512 nested containers are read and the 513th is refused.
constexpr int kMaxDepth = 512;

class Reader {
public:
  explicit Reader(std::string_view t) : begin_(t.data()), p_(t.data()), end_(t.data() + t.size()) {}

  Result<json> run() {
    json out;
    skip_ws();
    if (!value(out, 0)) return err(error_);
    skip_ws();
    if (p_ != end_) {
      fail("unexpected text after the value");
      return err(error_);
    }
    return out;
  }

private:
  // Always returns false, so a step can end with "return fail(...)". The first message is kept,
  // and the offset counts bytes from 0: "[1 2]" gives "expected ',' or ']' at byte 3".
  bool fail(const char* what) {
    if (error_.empty()) error_ = std::string(what) + " at byte " + std::to_string(p_ - begin_);
    return false;
  }

  void skip_ws() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  enum class Next { More, Closed, Failed };

  // After an element of a container closed by `closer`: a ',' (more follow), the closer
  // (consumed), or a failure.
  Next after_element(char closer) {
    skip_ws();
    if (p_ == end_) {
      fail("unexpected end of text");
      return Next::Failed;
    }
    if (*p_ == ',') {
      ++p_;
      return Next::More;
    }
    if (*p_ == closer) {
      ++p_;
      return Next::Closed;
    }
    fail(closer == ']' ? "expected ',' or ']'" : "expected ',' or '}'");
    return Next::Failed;
  }

  bool literal(std::string_view word) {
    // The length is compared first so that the view never reaches past the end of the text.
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word)
      return fail("invalid literal");
    p_ += word.size();
    return true;
  }

  // Expects white space to be skipped already. `depth` is the number of containers around this
  // value, and the containers themselves are entered with one more.
  bool value(json& out, int depth) {
    if (p_ == end_) return fail("unexpected end of text");
    switch (*p_) {
      case '{': return object(out, depth + 1);
      case '[': return array(out, depth + 1);
      case '"': {
        std::string s;
        if (!string(s)) return false;
        out = std::move(s);
        return true;
      }
      case 't':
        out = true;
        return literal("true");
      case 'f':
        out = false;
        return literal("false");
      case 'n':
        out = nullptr;
        return literal("null");
      // Any other character goes to the number reader, which reports "invalid value" if no number
      // starts there.
      default: return number(out);
    }
  }

  bool object(json& out, int depth) {
    if (depth > kMaxDepth) return fail("nesting too deep");
    ++p_;
    out = json::object();
    auto& obj = out.get_ref<json::object_t&>();
    skip_ws();
    // The empty object is handled before the loop, so inside it a name is required and the
    // trailing comma in {"a":1,} is an error.
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      return true;
    }
    std::string key;
    for (;;) {
      skip_ws();
      if (p_ == end_ || *p_ != '"') return fail("expected a member name");
      if (!string(key)) return false;
      skip_ws();
      if (p_ == end_ || *p_ != ':') return fail("expected ':'");
      ++p_;
      skip_ws();
      json v;
      if (!value(v, depth)) return false;
      // A repeated name overwrites the earlier value: {"a":1,"a":2} gives 2.
      obj[key] = std::move(v);
      const Next next = after_element('}');
      if (next != Next::More) return next == Next::Closed;
    }
  }

  bool array(json& out, int depth) {
    if (depth > kMaxDepth) return fail("nesting too deep");
    ++p_;
    // Elements gather in a scratch list of this depth (kept between arrays), so that each
    // array is allocated once at its final size instead of growing element by element.
    const auto level = static_cast<std::size_t>(depth) - 1;
    // An array nested in this one has a greater depth and so uses another list, which keeps the
    // elements gathered here untouched.
    if (scratch_.size() <= level) scratch_.resize(level + 1);
    // Also drops anything left over from an earlier array of the same depth.
    scratch_[level].clear();
    skip_ws();
    if (p_ < end_ && *p_ == ']') {
      ++p_;
      out = json::array();
      return true;
    }
    for (;;) {
      skip_ws();
      // Deeper arrays may grow `scratch_`, which moves the lists but not their elements.
      if (!value(scratch_[level].emplace_back(), depth)) return false;
      const Next next = after_element(']');
      if (next == Next::Failed) return false;
      if (next == Next::Closed) {
        // Looked up again rather than held across the loop, because a nested array may have moved
        // the lists. Clearing keeps the capacity for the next array of this depth.
        auto& items = scratch_[level];
        out = json::array_t(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
        items.clear();
        return true;
      }
    }
  }

  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool read_u16(unsigned& cp) {
    // All four digits must be there before any is read. The cursor moves only once they are all
    // valid, so an error points at the first digit.
    if (end_ - p_ < 4) return fail("invalid \\u escape");
    cp = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = hex(p_[i]);
      if (h < 0) return fail("invalid \\u escape");
      cp = cp * 16 + static_cast<unsigned>(h);
    }
    p_ += 4;
    return true;
  }

  // Takes a code point that is not a surrogate; string() has ruled those out. For example, U+20AC
  // becomes E2 82 AC.
  static void put_utf8(std::string& s, unsigned cp) {
    if (cp < 0x80) {
      s += static_cast<char>(cp);
    } else if (cp < 0x800) {
      s += static_cast<char>(0xC0 | (cp >> 6));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      s += static_cast<char>(0xE0 | (cp >> 12));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      s += static_cast<char>(0xF0 | (cp >> 18));
      s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Length of the valid UTF-8 sequence at p_ (lead byte >= 0x80), or 0.
  std::size_t utf8_length() const {
    const auto b = [&](std::ptrdiff_t i) { return static_cast<unsigned char>(p_[i]); };
    const std::ptrdiff_t left = end_ - p_;
    const unsigned char c = b(0);
    // Tests the bounds before the byte, so a sequence cut off by the end of the text gives 0
    // instead of a read beyond it.
    auto cont = [&](std::ptrdiff_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
      return i < left && b(i) >= lo && b(i) <= hi;
    };
    // C0 and C1 are left out because they could only start overlong forms of ASCII characters.
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    // After E0 the second byte starts at A0, as lower ones would be overlong forms of code points
    // below U+0800. The 90 after F0 does the same for those below U+10000.
    if (c == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return cont(1) && cont(2) ? 3 : 0;
    // After ED the second byte ends at 9F, which keeps out the surrogates U+D800 to U+DFFF.
    if (c == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
    if (c == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
    if (c >= 0xF1 && c <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
    // After F4 the second byte ends at 8F, so nothing above U+10FFFF passes.
    if (c == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
    return 0;
  }

  // Expects p_ on the opening quote and leaves it after the closing one. `out` is replaced, so
  // callers can reuse one string.
  bool string(std::string& out) {
    ++p_;  // the opening quote
    out.clear();
    for (;;) {
      // Plain ASCII is appended a run at a time; the loop stops at a quote, a backslash, a control
      // character or a non-ASCII byte, each handled below.
      const char* run = p_;
      while (p_ < end_) {
        const auto c = static_cast<unsigned char>(*p_);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++p_;
      }
      out.append(run, static_cast<std::size_t>(p_ - run));
      if (p_ == end_) return fail("unterminated string");
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c < 0x20) return fail("control character in string");
      if (c >= 0x80) {
        const std::size_t n = utf8_length();
        if (n == 0) return fail("invalid UTF-8 in string");
        out.append(p_, n);
        p_ += n;
        continue;
      }
      ++p_;  // backslash
      if (p_ == end_) return fail("unterminated string");
      const char e = *p_++;
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned cp = 0;
          if (!read_u16(cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            unsigned lo = 0;
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return fail("unpaired surrogate");
            p_ += 2;
            if (!read_u16(lo)) return false;
            if (lo < 0xDC00 || lo > 0xDFFF) return fail("unpaired surrogate");
            // Joins ten bits from each half: D83D and DE00 give 10000 + F400 + 200 = 1F600 in
            // hexadecimal.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return fail("unpaired surrogate");
          }
          put_utf8(out, cp);
          break;
        }
        default: return fail("invalid escape");
      }
    }
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }

  // The literal of a number at p_ (validated), and whether it has no fraction or exponent.
  bool lex_number(std::string_view& literal, bool& integral) {
    const char* start = p_;
    if (p_ < end_ && *p_ == '-') ++p_;
    if (p_ == end_ || !digit(*p_)) return fail("invalid value");
    // A leading zero ends the integer part. In "01" the literal is just "0", and the caller then
    // reports the 1 as unexpected text.
    if (*p_ == '0') {
      ++p_;
    } else {
      while (p_ < end_ && digit(*p_)) ++p_;
    }
    integral = true;
    if (p_ < end_ && *p_ == '.') {
      integral = false;
      ++p_;
      if (p_ == end_ || !digit(*p_)) return fail("invalid number");
      while (p_ < end_ && digit(*p_)) ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      integral = false;
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || !digit(*p_)) return fail("invalid number");
      while (p_ < end_ && digit(*p_)) ++p_;
    }
    literal = std::string_view(start, static_cast<std::size_t>(p_ - start));
    return true;
  }

  bool number(json& out) {
    std::string_view text;
    bool integral = true;
    if (!lex_number(text, integral)) return false;
    if (integral) {
      // Non-negative integers are stored as unsigned and negative ones as signed, so the full
      // range of both 64-bit types is kept exactly.
      if (text.front() == '-') {
        std::int64_t v = 0;
        const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
        if (r.ec == std::errc()) {
          out = v;
          return true;
        }
      } else {
        std::uint64_t v = 0;
        const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
        if (r.ec == std::errc()) {
          out = v;
          return true;
        }
      }
    }
    // Reached by fractions, exponents and integers too large for 64 bits: 18446744073709551616
    // does not fit and is stored as a double.
    const auto d = read_decimal(text);
    if (!d) return fail("invalid number");
    if (std::isinf(*d)) return fail("number overflow");
    out = *d;
    return true;
  }

public:
  // The rows mode: a top-level array of arrays, each row handed over as scalar views.
  Result<void> rows(const std::function<void(std::span<const JsonScalar>)>& on_row) {
    skip_ws();
    // Another kind of value still goes through a full read, so that broken JSON is reported as
    // such and not as a wrong shape.
    if (p_ == end_ || *p_ != '[') return shape_error();
    ++p_;
    skip_ws();
    if (p_ < end_ && *p_ == ']') {
      ++p_;
      return finish_rows();
    }
    // One vector serves all rows, so a callback must copy what it wants to keep after it returns.
    std::vector<JsonScalar> row;
    for (;;) {
      skip_ws();
      if (p_ == end_) {
        fail("unexpected end of text");
        return err(error_);
      }
      if (*p_ != '[') {
        // Still the whole text must be JSON for the shape error to be the one reported.
        json ignored;
        if (!value(ignored, 1)) return err(error_);
        // From here on no row is handed over, but the reading continues so that a later syntax
        // error takes precedence over the shape error.
        shape_ = false;
      } else if (!row_of_scalars(row)) {
        return err(error_);
      } else if (shape_) {
        on_row(row);
      }
      const Next next = after_element(']');
      if (next == Next::Failed) return err(error_);
      if (next == Next::Closed) return finish_rows();
    }
  }

private:
  Result<void> shape_error() {
    json ignored;
    // Empty text also ends here and gives "unexpected end of text at byte 0".
    if (!value(ignored, 0)) return err(error_);
    skip_ws();
    if (p_ != end_) {
      fail("unexpected text after the value");
      return err(error_);
    }
    return err("expected an array of arrays");
  }

  Result<void> finish_rows() {
    skip_ws();
    if (p_ != end_) {
      fail("unexpected text after the value");
      return err(error_);
    }
    // Tested last, after trailing text, so the shape error is reported only for text that was read
    // to its end as JSON.
    if (!shape_) return err("expected an array of arrays");
    return {};
  }

  // One inner array at p_: scalars as views (strings decoded into reused buffers), nested
  // containers read and seen as such.
  bool row_of_scalars(std::vector<JsonScalar>& row) {
    ++p_;
    row.clear();
    skip_ws();
    if (p_ < end_ && *p_ == ']') {
      ++p_;
      return true;
    }
    for (std::size_t i = 0;; ++i) {
      skip_ws();
      if (p_ == end_) return fail("unexpected end of text");
      JsonScalar v;
      switch (*p_) {
        case '"': {
          if (buffers_.size() <= i) buffers_.resize(i + 1);
          if (!string(buffers_[i])) return false;
          v.kind = JsonScalar::String;
          v.text = buffers_[i];
          break;
        }
        case 't':
        case 'f':
        case 'n': {
          // Kept in a local because literal() moves the cursor past the word.
          const char c = *p_;
          if (!literal(c == 't' ? "true" : c == 'f' ? "false" : "null")) return false;
          v.kind = c == 'n' ? JsonScalar::Null : JsonScalar::Bool;
          v.truth = c == 't';
          break;
        }
        case '[':
        case '{': {
          json ignored;
          // Depth 2 stands for the outer array and this row, so the nesting limit counts as it
          // does in run(). The contents are checked and dropped, and the row still counts as well
          // shaped.
          if (!value(ignored, 2)) return false;
          v.kind = JsonScalar::Container;
          break;
        }
        default: {
          bool integral = true;
          if (!lex_number(v.text, integral)) return false;
          // An integer keeps only its literal text, and the 0.0 merely skips the conversion. Other
          // numbers are converted just to refuse an infinite result; their text is what the
          // callback gets.
          const auto d = integral ? std::optional<double>(0.0) : read_decimal(v.text);
          if (d && std::isinf(*d)) return fail("number overflow");
          v.kind = integral ? JsonScalar::Integer : JsonScalar::Number;
        }
      }
      row.push_back(v);
      const Next next = after_element(']');
      if (next != Next::More) return next == Next::Closed;
    }
  }

  bool shape_ = true;
  std::vector<std::string> buffers_;  // decoded strings of the current row, by position

  const char* begin_;
  const char* p_;
  const char* end_;
  std::string error_;
  std::vector<std::vector<json>> scratch_;  // one element list per nesting depth
};

}  // namespace

Result<nlohmann::json> read_json(std::string_view text) { return Reader(text).run(); }

// Rows are handed over while the text is still being read, so an error can follow rows already
// delivered; a caller that needs all or nothing must discard them then.
Result<void> read_json_rows(std::string_view text,
                            const std::function<void(std::span<const JsonScalar>)>& on_row) {
  return Reader(text).rows(on_row);
}

}  // namespace quorvel::wire
