/*
 * Reads one value, requires the text to end there and turns a JsonReadError into an error result.
 */
#include "json/json_value.hpp"

namespace quorvel::json {

Result<nlohmann::json> read_json(std::string_view text, const ReadOptions& rules) {
  try {
    JsonReader r(text, rules);
    nlohmann::json v = r.read_value();
    r.finish();
    return v;
  } catch (const JsonReadError& e) {
    return err(e.what());
  }
}

}  // namespace quorvel::json
