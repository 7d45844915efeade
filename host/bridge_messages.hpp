#pragma once
// The JSON the shells exchange with the page's bridge module: answers, events and, in
// browser mode, the framed calls of the WebSocket.

#include <string>
#include <string_view>

#include "host/command_core.hpp"
#include "util/result.hpp"

namespace quorvel::host {

// {"ok":true,"value":...} or {"ok":false,"error":"..."}
std::string answer_message(const Answer& a);
// {"id":<id>,"ok":...}; id_json is the call's id as sent (a JSON number).
std::string framed_answer_message(std::string_view id_json, const Answer& a);
// {"event":"<name>","payload":...}
std::string event_message(std::string_view name, std::string_view payload_json);

struct PageCall {
  std::string id_json;    // empty when the frame carried no usable id
  std::string cmd;
  std::string args_json;  // an object; "{}" when args was absent or null
};

// Parses {"id": number, "cmd": text, "args": object}. An error keeps the id when it
// could be read, so the call can still be answered.
Result<PageCall> parse_page_call(std::string_view frame, std::string* id_json_on_error = nullptr);

// Parses {"cmd": text, "args": object}: a call of the window's message handler.
Result<PageCall> parse_window_call(std::string_view text);

// Checks a call's argument object; the error text when it is not one, else empty.
std::string args_problem(std::string_view args_json);

}  // namespace quorvel::host
