/*
 * Decodes JSON in one forward pass, with pos_ as the cursor the scanning functions share. A typed
 * read checks the next character through peek, scans the value and leaves pos_ just behind it;
 * skip and read_value do so recursively through read_object and read_array. Strings stay views
 * into the text until an escape forces a decoded copy. Failures end in fail_at, which throws a
 * JsonReadError, so pos_ must stand at the place to report unless a position is passed along.
 */
#include "json/json_reader.hpp"

#include <array>
#include <iterator>

#include "util/text.hpp"

namespace quorvel::json {

namespace {

// The -1 for a character that is no hex digit is what scan_string tests before it adds the digit
// to its sum; 'b' gives 98 - 97 + 10 = 11.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Expects a code point whose surrogates are already joined, at most 0x10FFFF, as scan_string
// passes it. The lead byte takes the top bits and each further byte six more: 0x20AC becomes E2 82
// AC.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The bytes that end a run of plain ASCII in a string: the quote, the backslash, the
// controls and every byte of a multi-byte sequence.
constexpr auto kEndsPlainRun = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = c == '"' || c == '\\' || c < 0x20 || c >= 0x80;
  return t;
}();

// A short, printable excerpt of outside text for an error message.
std::string excerpt(std::string_view s) {
  // The limit counts characters, not bytes, so that a multi-byte sequence is not cut in the
  // middle: 40 three-byte characters take 120 bytes.
  constexpr std::size_t kMax = 40;
  std::string out;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < s.size() && chars < kMax; ++chars) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      // Controls, line breaks among them, become spaces so that the message stays on one line.
      out += (c < 0x20 || c == 0x7F) ? ' ' : static_cast<char>(c);
      ++i;
    } else if (const std::size_t n = utf8_sequence_length(s, i); n > 0) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      // An invalid byte is shown as U+FFFD and passed alone, so decoding resumes at the very next
      // byte.
      out += "\xEF\xBF\xBD";
      ++i;
    }
    // Runs before the loop counts the character just added: a text of exactly 40 characters gets
    // no ellipsis, one of 41 does.
    if (chars + 1 == kMax && i < s.size()) out += "…";
  }
  return out;
}

}  // namespace

// The header declares this enum without its values. A new fault needs a value here and a case in
// wording, else it is reported as plain "invalid JSON".
enum class JsonReader::Fault : std::uint8_t {
  EofValue,
  NotAValue,
  BadLiteral,
  NumberNoDigits,
  BadNumber,
  NumberOutOfRange,
  StringEof,
  EscapeEof,
  ControlInString,
  BadEscape,
  BadHex,
  LoneLeading,
  LoneTrailing,
  BadUtf8,
  ObjectEofBeforeKey,
  ObjectEof,
  ObjectTrailingComma,
  KeyNotString,
  ObjectSeparator,
  Colon,
  ListEof,
  ListSeparator,
  ListTrailingComma,
  TooDeep,
  TrailingText,
};

// The inline functions of the header call these small wrappers because the values of Fault are not
// known there.
void JsonReader::fault_end() const { fault(Fault::EofValue); }
void JsonReader::fault_not_a_value() const { fault(Fault::NotAValue); }

// Called by next_element with pos_ on the offending character. A ']' gets here only after a comma,
// since next_element has already accepted one in any other place: "[1,]" is a trailing comma, "[1
// 2]" a missing separator.
void JsonReader::fault_element() const {
  if (pos_ >= s_.size()) fault(Fault::ListEof);
  fault(s_[pos_] == ']' ? Fault::ListTrailingComma : Fault::ListSeparator);
}

void JsonReader::fault_too_deep() const { fault(Fault::TooDeep); }

void JsonReader::fail(std::string_view what) const { fail_at(what, pos_); }

void JsonReader::fail_at(std::string_view what, std::size_t at) const {
  if (options_.errors == ErrorStyle::ByteOffset)
    throw JsonReadError(std::string(what) + " at byte " + std::to_string(at));
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < at && i < s_.size(); ++i) {
    if (s_[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  throw JsonReadError(std::string(what) + " at line " + std::to_string(line) + " column " + std::to_string(column));
}

void JsonReader::fault(Fault f) const { fault_at(f, pos_, pos_); }

// Takes two positions because the styles may point at different places for the same fault, as for
// an unknown escape or a number out of range.
void JsonReader::fault_at(Fault f, std::size_t line_column_at, std::size_t byte_at) const {
  const bool bytes = options_.errors == ErrorStyle::ByteOffset;
  const auto [line_column, byte_offset] = wording(f);
  fail_at(bytes ? byte_offset : line_column, bytes ? byte_at : line_column_at);
}

// Each fault in the two styles: {line and column, byte offset}.
std::pair<std::string_view, std::string_view> JsonReader::wording(Fault f) {
  switch (f) {
    case Fault::EofValue: return {"EOF while parsing a value", "unexpected end of text"};
    case Fault::NotAValue: return {"expected value", "invalid value"};
    case Fault::BadLiteral: return {"expected value", "invalid literal"};
    case Fault::NumberNoDigits: return {"invalid number", "invalid value"};
    case Fault::BadNumber: return {"invalid number", "invalid number"};
    case Fault::NumberOutOfRange: return {"number out of range", "number overflow"};
    case Fault::StringEof: return {"EOF while parsing a string", "unterminated string"};
    case Fault::EscapeEof: return {"EOF while parsing a string", "invalid \\u escape"};
    case Fault::ControlInString:
      return {"control character (\\u0000-\\u001F) found while parsing a string", "control character in string"};
    case Fault::BadEscape: return {"invalid escape", "invalid escape"};
    case Fault::BadHex: return {"invalid escape", "invalid \\u escape"};
    case Fault::LoneLeading: return {"lone leading surrogate in hex escape", "unpaired surrogate"};
    case Fault::LoneTrailing: return {"lone trailing surrogate in hex escape", "unpaired surrogate"};
    case Fault::BadUtf8: return {"invalid unicode code point", "invalid UTF-8 in string"};
    case Fault::ObjectEofBeforeKey: return {"EOF while parsing an object", "expected a member name"};
    case Fault::ObjectEof: return {"EOF while parsing an object", "unexpected end of text"};
    case Fault::ObjectTrailingComma: return {"trailing comma", "expected a member name"};
    case Fault::KeyNotString: return {"key must be a string", "expected a member name"};
    case Fault::ObjectSeparator: return {"expected `,` or `}`", "expected ',' or '}'"};
    case Fault::Colon: return {"expected `:`", "expected ':'"};
    case Fault::ListEof: return {"EOF while parsing a list", "unexpected end of text"};
    case Fault::ListSeparator: return {"expected `,` or `]`", "expected ',' or ']'"};
    case Fault::ListTrailingComma: return {"trailing comma", "invalid value"};
    case Fault::TooDeep: return {"recursion limit exceeded", "nesting too deep"};
    case Fault::TrailingText: return {"trailing characters", "unexpected text after the value"};
  }
  return {"invalid JSON", "invalid JSON"};
}

void JsonReader::fail_missing(std::string_view field) const { fail("missing field `" + std::string(field) + "`"); }

// The read methods call this after peek, so pos_ is on the value. Describing it moves the cursor,
// which is put back so that the failure names the value's start. A malformed string or number
// throws its own fault from the description instead.
void JsonReader::fail_type(std::string_view expected) {
  const std::size_t at = pos_;
  std::string found = describe_next();
  pos_ = at;
  fail("invalid type: " + found + ", expected " + std::string(expected));
}

// Goes by the first character except for strings and numbers, which are scanned whole; "nope" is
// thus described as null. The local buffer leaves scratch_ untouched.
std::string JsonReader::describe_next() {
  switch (peek()) {
    case Type::Null: return "null";
    case Type::Bool: return s_[pos_] == 't' ? "boolean `true`" : "boolean `false`";
    case Type::Array: return "sequence";
    case Type::Object: return "map";
    case Type::String: {
      std::string buf;
      return "string \"" + excerpt(scan_string(buf)) + "\"";
    }
    case Type::Number: {
      const Number n = scan_number();
      return (n.scan.integral ? "integer `" : "floating point `") + std::string(n.text) + "`";
    }
  }
  return "value";
}

void JsonReader::expect_literal(std::string_view lit) {
  // substr stops at the end of the text, so a cut-off "tru" compares unequal instead of being read
  // past its end. What follows the literal is left to the next separator check or to finish.
  if (s_.substr(pos_, lit.size()) != lit) fault(Fault::BadLiteral);
  pos_ += lit.size();
}

bool JsonReader::read_bool() {
  if (peek() != Type::Bool) fail_type("a boolean");
  const bool v = s_[pos_] == 't';
  expect_literal(v ? "true" : "false");
  return v;
}

JsonReader::Number JsonReader::scan_number() {
  const char* const begin = s_.data() + pos_;
  const DecimalScan n = scan_decimal<DecimalSyntax::Json>(begin, s_.data() + s_.size());
  // The cursor moves before the check so that a fault is reported where the scan ended, not at the
  // number's first character.
  pos_ = static_cast<std::size_t>(n.end - s_.data());
  if (!n.ok()) fault(n.stop == DecimalScan::Stop::Mantissa ? Fault::NumberNoDigits : Fault::BadNumber);
  return {std::string_view(begin, static_cast<std::size_t>(n.end - begin)), n};
}

// `at` is the offset where the number starts. On overflow the line style points there and the byte
// style just past the number: for 1e999 at offset 4, these are 4 and 9.
double JsonReader::number_value(const Number& n, std::size_t at) {
  bool overflow = false;
  const double v = decimal_value(n.scan, n.text, overflow);
  if (overflow) fault_at(Fault::NumberOutOfRange, at, at + n.text.size());
  return v;
}

// Two failures are kept apart: for an i32, 1.5 is an invalid type (floating point), while
// 3000000000 is an integer of the right type with an invalid value. The namespace in
// quorvel::read_integer is needed because this member hides the free function.
template <class Int>
Int JsonReader::read_integer(std::string_view name) {
  if (peek() != Type::Number) fail_type(name);
  const std::size_t at = pos_;
  const Number n = scan_number();
  std::optional<Int> v;
  if (n.scan.integral) v = n.scan.short_form ? short_integer_value<Int>(n.scan) : quorvel::read_integer<Int>(n.text);
  if (!v) {
    // Back to the number's first character, where both failures are reported.
    pos_ = at;
    if (!n.scan.integral) fail_type(name);
    fail("invalid value: integer `" + std::string(n.text) + "`, expected " + std::string(name));
  }
  return *v;
}

std::int32_t JsonReader::read_i32() { return read_integer<std::int32_t>("i32"); }
std::int64_t JsonReader::read_i64() { return read_integer<std::int64_t>("i64"); }
std::uint64_t JsonReader::read_u64() { return read_integer<std::uint64_t>("u64"); }

double JsonReader::read_f64() {
  if (peek() != Type::Number) fail_type("f64");
  // Taken after peek has skipped the white space and before the scan moves pos_, so it is the
  // number's own start.
  const std::size_t at = pos_;
  return number_value(scan_number(), at);
}

JsonNumber JsonReader::read_number() {
  if (peek() != Type::Number) fail_type("f64");
  const std::size_t at = pos_;
  const Number n = scan_number();
  return {n.text, n.scan.integral, number_value(n, at)};
}

// Needs pos_ on the opening quote and leaves it behind the closing one. Without an escape nothing
// is copied. At the first backslash the text so far goes into `buf`, and each later piece is
// appended: for "ab\ncd", first ab, then the line break, then cd. A result in `buf` is a view that
// lasts only until `buf` changes.
std::string_view JsonReader::scan_string(std::string& buf) {
  ++pos_;  // the opening quote
  const std::size_t start = pos_;
  const char* const data = s_.data();
  const std::size_t size = s_.size();
  bool escaped = false;
  for (;;) {
    // A run of plain ASCII, then whatever ends it.
    std::size_t i = pos_;
    while (i < size && !kEndsPlainRun[static_cast<unsigned char>(data[i])]) ++i;
    if (escaped) buf.append(data + pos_, i - pos_);
    pos_ = i;
    if (pos_ >= size) fault(Fault::StringEof);
    const auto c = static_cast<unsigned char>(data[pos_]);
    if (c == '"') break;
    if (c < 0x20) fault(Fault::ControlInString);
    if (c >= 0x80) {
      const std::size_t n = utf8_sequence_length(s_, pos_);
      if (n == 0) fault(Fault::BadUtf8);
      if (escaped) buf.append(data + pos_, n);
      pos_ += n;
      continue;
    }
    if (!escaped) {  // the first backslash
      // Assigning rather than appending also drops what an earlier string left in the buffer.
      buf.assign(data + start, pos_ - start);
      escaped = true;
    }
    ++pos_;
    if (pos_ >= size) fault(Fault::StringEof);
    const char e = data[pos_++];
    switch (e) {
      case '"': buf += '"'; break;
      case '\\': buf += '\\'; break;
      case '/': buf += '/'; break;
      case 'b': buf += '\b'; break;
      case 'f': buf += '\f'; break;
      case 'n': buf += '\n'; break;
      case 'r': buf += '\r'; break;
      case 't': buf += '\t'; break;
      case 'u': {
        auto hex4 = [this]() -> std::uint32_t {
          // The length is checked before any digit is read. pos_ moves only after four good
          // digits, so a bad one is reported at the start of the four.
          if (pos_ + 4 > s_.size()) fault(Fault::EscapeEof);
          std::uint32_t v = 0;
          for (std::size_t k = 0; k < 4; ++k) {
            const int h = hex_value(s_[pos_ + k]);
            if (h < 0) fault(Fault::BadHex);
            v = v * 16 + static_cast<std::uint32_t>(h);
          }
          pos_ += 4;
          return v;
        };
        std::uint32_t cp = hex4();
        if (cp >= 0xDC00 && cp <= 0xDFFF) fault(Fault::LoneTrailing);
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          if (s_.substr(pos_, 2) != "\\u") fault(Fault::LoneLeading);
          pos_ += 2;
          const std::uint32_t lo = hex4();
          if (lo < 0xDC00 || lo > 0xDFFF) fault(Fault::LoneLeading);
          // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
          // 0x1F600.
          cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
        }
        append_utf8(buf, cp);
        break;
      }
      // pos_ has already passed the unknown character; stepping back lets the line style point at
      // it, while the byte style gives the offset after it.
      default: --pos_; fault_at(Fault::BadEscape, pos_, pos_ + 1);
    }
  }
  const std::string_view raw = s_.substr(start, pos_ - start);
  ++pos_;  // the closing quote
  if (escaped) return buf;
  return raw;
}

std::string JsonReader::read_string() { return std::string(read_string_view()); }

// A decoded string lives in scratch_, which next_key, skip and read_value also write to, so copy
// the result before going on if it must last.
std::string_view JsonReader::read_string_view() {
  if (peek() != Type::String) fail_type("a string");
  return scan_string(scratch_);
}

// `base` is the size of keys_ when this object was opened, so the entries from there on are its
// own keys; end_object cuts the list back to it. On false, pos_ stays on the brace, which
// end_object consumes.
bool JsonReader::next_key(std::size_t base, bool started, std::string_view& key) {
  skip_ws();
  if (pos_ >= s_.size()) fault(started ? Fault::ObjectEof : Fault::ObjectEofBeforeKey);
  if (s_[pos_] == '}') return false;
  if (started) {
    if (s_[pos_] != ',') fault(Fault::ObjectSeparator);
    ++pos_;
    skip_ws();
    if (pos_ >= s_.size()) fault(Fault::ObjectEofBeforeKey);
    if (s_[pos_] == '}') fault(Fault::ObjectTrailingComma);
  }
  if (s_[pos_] != '"') fault(Fault::KeyNotString);
  const std::size_t at = pos_;
  key = scan_string(scratch_);
  // A key that points into scratch_ was decoded there and would be overwritten by the next escaped
  // string, so it moves to owned_. A deque keeps its strings in place as it grows, so earlier
  // views in keys_ stay valid.
  if (key.data() == scratch_.data()) key = owned_.emplace_back(scratch_);
  if (options_.duplicate_keys == DuplicateKeys::Refuse) {
    for (std::size_t i = base; i < keys_.size(); ++i) {
      if (keys_[i] == key) {
        pos_ = at;
        fail("duplicate field `" + excerpt(key) + "`");
      }
    }
    keys_.push_back(key);
  }
  skip_ws();
  if (pos_ >= s_.size() || s_[pos_] != ':') fault(Fault::Colon);
  ++pos_;
  return true;
}

// Checks the syntax of what it passes over, and repeated keys in skipped objects are refused under
// the same option as in read ones. The recursion is bounded by max_depth, tested as each container
// opens.
void JsonReader::skip() {
  switch (peek()) {
    case Type::Null: expect_literal("null"); return;
    case Type::Bool: (void)read_bool(); return;
    case Type::Number: {
      const std::size_t at = pos_;
      const Number n = scan_number();
      if (options_.check_skipped_numbers) (void)number_value(n, at);
      return;
    }
    case Type::String: (void)scan_string(scratch_); return;
    case Type::Array: read_array([&] { skip(); }); return;
    case Type::Object: read_object([&](std::string_view) { skip(); }); return;
  }
}

nlohmann::json JsonReader::read_value() {
  switch (peek()) {
    case Type::Null: expect_literal("null"); return nullptr;
    case Type::Bool: return read_bool();
    case Type::String: return std::string(scan_string(scratch_));
    case Type::Number: {
      const std::size_t at = pos_;
      const Number n = scan_number();
      if (n.scan.integral) {
        if (n.scan.short_form) {
          // The unsigned type comes first, so 5 is stored as unsigned; the signed one is tried
          // only when that gives nothing.
          if (const auto u = short_integer_value<std::uint64_t>(n.scan)) return *u;
          if (const auto i = short_integer_value<std::int64_t>(n.scan)) return *i;
        } else if (!n.scan.negative) {
          if (const auto u = quorvel::read_integer<std::uint64_t>(n.text)) return *u;
        }
      }
      return number_value(n, at);  // beyond 64 bits: a double, as nlohmann's parser does
    }
    case Type::Array: {
      // Taken before read_array raises depth_, so each nesting level has its own list: in [[1],2]
      // the outer array, if outermost, collects in list 0 and the inner one in list 1.
      const std::size_t depth = depth_;  // this array's list of elements
      if (elements_.size() <= depth) elements_.resize(depth + 1);
      elements_[depth].clear();
      read_array([&] {
        nlohmann::json v = read_value();  // may grow elements_: index after it
        elements_[depth].push_back(std::move(v));
      });
      // This reference is safe to take only now: nested arrays may have resized elements_ while
      // the elements were read.
      auto& items = elements_[depth];
      nlohmann::json out(
          nlohmann::json::array_t(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end())));
      // Drops the moved-from elements but keeps the list's capacity for the next array at this
      // depth.
      items.clear();
      return out;
    }
    case Type::Object: {
      nlohmann::json out = nlohmann::json::object();
      auto& members = out.get_ref<nlohmann::json::object_t&>();
      read_object([&](std::string_view key) {
        // The key outlasts this nested read because next_key does not leave it in scratch_.
        nlohmann::json v = read_value();
        members.insert_or_assign(std::string(key), std::move(v));  // repeated keys: the last
      });
      return out;
    }
  }
  return nullptr;
}

// Call it after the value has been read; a second value or a stray bracket is reported at its
// first character.
void JsonReader::finish() {
  skip_ws();
  if (pos_ < s_.size()) fault(Fault::TrailingText);
}

}  // namespace quorvel::json
