/*
 * Writes the JSON texts sent to the page and reads the calls that come from it. A call is checked
 * for size and nesting, then parsed once, and its command and arguments are moved into a PageCall.
 * When that is refused or fails, a small scanner walks the top-level members of the raw text to
 * recover the id and the command name, so that the error can be matched to its call. Nothing is
 * kept between calls.
 */
#include "host/bridge_messages.hpp"

#include <fmt/format.h>

#include "json/json_depth.hpp"
#include "json/json_writer.hpp"

namespace quorvel::host {
namespace {

// Has static storage, so the view handed out in FramedAnswerParts stays valid after the function
// returns.
constexpr std::string_view kOkTail = "}";

void write_answer_fields(json::JsonWriter& w, const Answer& a) {
  if (a.ok) {
    // A successful body goes in as it is and must already be JSON. An empty one would leave the
    // member without a value, so null takes its place.
    w.field("ok", true).key("value").raw(a.body.empty() ? std::string_view("null") : a.body);
  } else {
    w.field("ok", false).field("error", a.body);
  }
}

}  // namespace

std::string answer_message(const Answer& a) {
  json::JsonWriter w(a.body.size() + 32);
  w.begin_object();
  write_answer_fields(w, a);
  w.end_object();
  return std::move(w).str();
}

std::string framed_answer_message(std::string_view id_json, const Answer& a) {
  json::JsonWriter w(a.body.size() + 48);
  w.begin_object().key("id").raw(id_json.empty() ? std::string_view("null") : id_json);
  write_answer_fields(w, a);
  w.end_object();
  return std::move(w).str();
}

// Must spell the same bytes as framed_answer_message does for a success: id 7 gives the head
// `{"id":7,"ok":true,"value":`. The null for an empty body is not covered here, so the body sent
// between the parts must not be empty.
FramedAnswerParts framed_answer_parts(std::string_view id_json) {
  std::string head = "{\"id\":";
  head += id_json.empty() ? std::string_view("null") : id_json;
  head += ",\"ok\":true,\"value\":";
  return {std::move(head), kOkTail};
}

std::string event_message(std::string_view name, std::string_view payload_json) {
  json::JsonWriter w(payload_json.size() + name.size() + 32);
  w.begin_object().field("event", name).key("payload").raw(payload_json.empty() ? "null" : payload_json);
  w.end_object();
  return std::move(w).str();
}

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// A JSON number token exactly: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool json_number(std::string_view t) {
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t from = i;
    while (i < t.size() && digit(t[i])) ++i;
    // At least one digit is required, which rejects `1.` and `1e`.
    return i > from;
  };
  if (i < t.size() && t[i] == '-') ++i;
  // A leading zero stands alone: `012` stops after the 0, and the length test at the end rejects
  // it.
  if (i < t.size() && t[i] == '0') ++i;
  else if (!digits()) return false;
  if (i < t.size() && t[i] == '.' && (++i, !digits())) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == t.size();
}

// Steps over one string starting at text[i] == '"'; false when it does not end.
bool skip_string(std::string_view text, std::size_t& i) {
  for (++i; i < text.size(); ++i) {
    // Together with the loop's own step this passes the backslash and the character after it, so
    // an escaped quote does not end the string.
    if (text[i] == '\\') ++i;
    else if (text[i] == '"') return ++i, true;
  }
  return false;
}

// Steps over one value (of any nesting, its content unchecked).
bool skip_value(std::string_view text, std::size_t& i) {
  if (i >= text.size()) return false;
  if (text[i] == '"') return skip_string(text, i);
  // A bare token runs to the next comma, closing bracket or blank. It may be empty, as in
  // `{"id":}`, and still counts as stepped over.
  if (text[i] != '{' && text[i] != '[') {
    while (i < text.size() && text[i] != ',' && text[i] != '}' && text[i] != ']' && !blank(text[i])) ++i;
    return true;
  }
  std::size_t depth = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      if (!skip_string(text, i)) return false;
      continue;
    }
    ++i;
    // Braces and square brackets share one counter, so `[1}` passes as a value. The opening one is
    // counted in this loop too, so depth is at least 1 when a closing one is met.
    if (c == '{' || c == '[') ++depth;
    else if ((c == '}' || c == ']') && --depth == 0) return true;
  }
  return false;
}

// The text of the value of a top-level member, read without parsing the rest (which may
// be broken); empty when it cannot be reached.
std::string_view recover_call_member(std::string_view text, std::string_view quoted_key) {
  std::size_t i = 0;
  auto skip_blanks = [&] {
    while (i < text.size() && blank(text[i])) ++i;
  };
  skip_blanks();
  if (i >= text.size() || text[i] != '{') return {};
  ++i;
  for (;;) {
    skip_blanks();
    if (i >= text.size() || text[i] != '"') return {};
    const std::size_t key_start = i;
    if (!skip_string(text, i)) return {};
    const std::string_view key = text.substr(key_start, i - key_start);
    skip_blanks();
    if (i >= text.size() || text[i] != ':') return {};
    ++i;
    skip_blanks();
    const std::size_t value_start = i;
    if (!skip_value(text, i)) return {};
    // Returns at the first match, so a break further on does no harm: `{"cmd":"x","args":{"a":`
    // still yields `"x"`. A break before the member hides it.
    if (key == quoted_key) return text.substr(value_start, i - value_start);
    skip_blanks();
    if (i >= text.size() || text[i] != ',') return {};
    ++i;
  }
}

// The command a broken call names, when its "cmd" can be read.
std::string recover_call_cmd(std::string_view text) {
  const auto token = recover_call_member(text, "\"cmd\"");
  if (token.empty() || token.size() > 200) return {};
  // Parsing the token decodes its escapes. With exceptions turned off, a bad token gives a
  // discarded value, which is not a string and so yields an empty name.
  const auto v = nlohmann::json::parse(token, nullptr, false);
  return v.is_string() ? v.get<std::string>() : std::string();
}

// "the call is not valid JSON: {why}", naming the command when the call's "cmd" reads.
std::string parse_failure(std::string_view text, std::string_view why) {
  const std::string cmd = recover_call_cmd(text);
  if (cmd.empty()) return fmt::format("the call is not valid JSON: {}", why);
  return fmt::format("the call of command `{}` is not valid JSON: {}", cmd, why);
}

std::string parse_failure(std::string_view text, const std::exception& e) {
  // "[json.exception.parse_error.101] parse error at ...": the part after the tag.
  std::string_view what = e.what();
  if (what.starts_with('[')) {
    const auto end = what.find("] ");
    if (end != std::string_view::npos) what.remove_prefix(end + 2);
  }
  return parse_failure(text, what);
}

Result<PageCall> parse_call(std::string_view text, bool with_id, std::string* id_json_on_error) {
  // For refusals made before there is a parsed value: the id comes from the raw text, and the
  // caller's string becomes empty when none is found.
  auto fail = [&](std::string why) -> Result<PageCall> {
    if (with_id && id_json_on_error) *id_json_on_error = recover_call_id(text);
    return err(std::move(why));
  };
  if (text.size() > kMaxCallBytes) return fail(fmt::format("the call is larger than {} MiB", kMaxCallBytes >> 20));
  if (json::nesting_deeper_than(text))
    return fail(parse_failure(text, fmt::format("it nests deeper than {} levels", json::kMaxNesting)));
  nlohmann::json v;
  try {
    v = nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    return fail(parse_failure(text, e));
  }
  if (!v.is_object()) return err("a call must be a JSON object");
  PageCall call;
  if (with_id) {
    // The id is the parsed number written out again, so `1E2` becomes `100.0`, whereas
    // recover_call_id keeps the text as sent.
    if (auto it = v.find("id"); it != v.end() && it->is_number()) call.id_json = it->dump();
    // Set before `cmd` and `args` are checked, so an error in either still carries the id. It is
    // filled on success as well.
    if (id_json_on_error) *id_json_on_error = call.id_json;
    if (call.id_json.empty()) return err("a call needs a numeric `id`");
  }
  const auto cmd = v.find("cmd");
  if (cmd == v.end() || !cmd->is_string()) return err("a call needs a text `cmd`");
  // Moving the text out leaves the object's keys intact, so the lookup of `args` below still
  // works.
  call.cmd = std::move(cmd->get_ref<std::string&>());
  const auto args = v.find("args");
  if (args == v.end() || args->is_null()) {
    call.args = nlohmann::json::object();
  } else if (args->is_object()) {
    call.args = std::move(*args);
  } else {
    return err("the arguments must be a JSON object");
  }
  return call;
}

}  // namespace

std::string recover_call_id(std::string_view text) {
  const auto token = recover_call_member(text, "\"id\"");
  // The number test is strict because the token is later written unquoted into an answer, where
  // something like `12x` would break the JSON.
  return !token.empty() && token.size() <= 40 && json_number(token) ? std::string(token) : std::string();
}

Result<PageCall> parse_page_call(std::string_view frame, std::string* id_json_on_error) {
  return parse_call(frame, true, id_json_on_error);
}

// No id is asked for here, and an `id` member in the text is ignored.
Result<PageCall> parse_window_call(std::string_view text) { return parse_call(text, false, nullptr); }

}  // namespace quorvel::host
