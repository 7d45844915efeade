#include "storage/json_text.hpp"

namespace quorvel {

std::string canonical_json(const JsonValue& v) {
  // nlohmann's object type is a std::map: members already come out in byte order.
  return v.dump(-1, ' ', false, JsonValue::error_handler_t::replace);
}

JsonValue parse_stored_json(std::string_view text, JsonValue fallback) {
  JsonValue v = JsonValue::parse(text.begin(), text.end(), nullptr, false);
  if (v.is_discarded()) return fallback;
  return v;
}

}  // namespace quorvel
