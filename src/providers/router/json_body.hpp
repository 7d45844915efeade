#pragma once
// One whole answer body read as a JSON value (only white space may follow it), for the
// provider parsers that work on a parsed tree.

#include <string_view>

#include <nlohmann/json.hpp>

#include "json/json_reader.hpp"
#include "util/result.hpp"

namespace quorvel {

inline Result<nlohmann::json> read_json_body(std::string_view body) {
  try {
    json::JsonReader r(body);
    nlohmann::json v = r.read_value();
    r.finish();
    return v;
  } catch (const json::JsonReadError& e) {
    return err(e.what());
  }
}

}  // namespace quorvel
