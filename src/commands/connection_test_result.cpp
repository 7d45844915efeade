/*
 * Turns the outcome of a connection test into one JSON object, with the writer's starting size
 * taken from the message length.
 */
#include "commands/connection_test_result.hpp"

#include "json/json_writer.hpp"

namespace quorvel {

std::string serialize_connection_test_result(const ConnectionTestResult& r) {
  json::JsonWriter w(64 + r.message.size());
  w.begin_object();
  w.field("ok", r.ok).field("message", r.message).field("latency_ms", r.latency_ms);
  w.end_object();
  return std::move(w).str();
}

}  // namespace quorvel
