#pragma once
// The JSON the shells exchange with the page's bridge module: answers, events and, in
// browser mode, the framed calls of the WebSocket.

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/command_core.hpp"
#include "util/result.hpp"

namespace quorvel::host {

// A call larger than this is refused unparsed (either shell).
inline constexpr std::size_t kMaxCallBytes = 64u << 20;

// {"ok":true,"value":...} or {"ok":false,"error":"..."}
std::string answer_message(const Answer& a);
// {"id":<id>,"ok":...}; id_json is the call's id as sent (a JSON number).
std::string framed_answer_message(std::string_view id_json, const Answer& a);
// A successful framed answer in three parts, so that the value (a.body) is sent as it is,
// uncopied: head + a.body + tail is framed_answer_message(id_json, a).
struct FramedAnswerParts {
  std::string head;
  std::string_view tail;
};
FramedAnswerParts framed_answer_parts(std::string_view id_json);
// {"event":"<name>","payload":...}
std::string event_message(std::string_view name, std::string_view payload_json);

struct PageCall {
  std::string id_json;  // empty when the frame carried no usable id
  std::string cmd;
  nlohmann::json args;  // an object; empty when args was absent or null
};

// Parses {"id": number, "cmd": text, "args": object} once; the arguments are the parsed
// value. An error keeps the id when one can be read, even from a frame that is not valid
// JSON, so that the call can still be answered.
Result<PageCall> parse_page_call(std::string_view frame, std::string* id_json_on_error = nullptr);

// Parses {"cmd": text, "args": object}: a call of the window's message handler.
Result<PageCall> parse_window_call(std::string_view text);

// The text of the numeric "id" member of a top-level object, read without parsing the
// rest (which may be broken); empty when there is none.
std::string recover_call_id(std::string_view frame);

}  // namespace quorvel::host
