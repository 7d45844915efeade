#include "host/bridge_messages.hpp"

#include <nlohmann/json.hpp>

#include "json/json_depth.hpp"
#include "json/json_writer.hpp"

namespace quorvel::host {
namespace {

void write_answer_fields(json::JsonWriter& w, const Answer& a) {
  if (a.ok) {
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

std::string event_message(std::string_view name, std::string_view payload_json) {
  json::JsonWriter w(payload_json.size() + name.size() + 32);
  w.begin_object().field("event", name).key("payload").raw(payload_json.empty() ? "null" : payload_json);
  w.end_object();
  return std::move(w).str();
}

std::string args_problem(std::string_view args_json) {
  if (json::nesting_deeper_than(args_json)) return "the arguments are nested too deeply";
  const auto v = nlohmann::json::parse(args_json, nullptr, false);
  if (v.is_discarded()) return "the arguments are not valid JSON";
  if (!v.is_object()) return "the arguments must be a JSON object";
  return {};
}

namespace {

Result<PageCall> parse_call(std::string_view text, bool with_id, std::string* id_json_on_error) {
  if (json::nesting_deeper_than(text)) return err("a call must not nest deeper than 256 levels");
  const auto v = nlohmann::json::parse(text, nullptr, false);
  if (v.is_discarded() || !v.is_object()) return err("a call must be a JSON object");
  PageCall call;
  if (with_id) {
    if (auto it = v.find("id"); it != v.end() && it->is_number()) call.id_json = it->dump();
    if (id_json_on_error) *id_json_on_error = call.id_json;
    if (call.id_json.empty()) return err("a call needs a numeric `id`");
  }
  const auto cmd = v.find("cmd");
  if (cmd == v.end() || !cmd->is_string()) return err("a call needs a text `cmd`");
  call.cmd = cmd->get<std::string>();
  const auto args = v.find("args");
  if (args == v.end() || args->is_null()) {
    call.args_json = "{}";
  } else if (args->is_object()) {
    call.args_json = args->dump();
  } else {
    return err("the arguments must be a JSON object");
  }
  return call;
}

}  // namespace

Result<PageCall> parse_page_call(std::string_view frame, std::string* id_json_on_error) {
  return parse_call(frame, true, id_json_on_error);
}

Result<PageCall> parse_window_call(std::string_view text) { return parse_call(text, false, nullptr); }

}  // namespace quorvel::host
