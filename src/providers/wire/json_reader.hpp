#pragma once
// A strict JSON reader that builds nlohmann::json values several times faster than
// nlohmann's own parser (whose number lexing dominates on bar answers). Same values: the
// grammar of RFC 8259, UTF-8 checked, positive integers unsigned, negative ones signed,
// integers that overflow and all other numbers as correctly rounded doubles (a number too
// large for a double is refused), the last of repeated object keys kept.

#include <functional>
#include <span>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "util/result.hpp"

namespace quorvel::wire {

// One JSON value filling the text (white space around it allowed), or "{what} at byte {n}".
// Nesting deeper than 512 levels is refused.
Result<nlohmann::json> read_json(std::string_view text);

// One scalar of a row, seen without building a value: its kind and its text (a string's
// decoded content, a number's literal as written). Containers inside a row are read but
// not kept.
struct JsonScalar {
  enum Kind { Null, Bool, Integer, Number, String, Container } kind = Null;
  std::string_view text;  // valid until the next row
  bool truth = false;
};

// A JSON array of arrays (the kline answers), each inner array handed to `on_row` as it is
// read; no value is built. The whole text is checked like read_json; a text that is JSON
// but not an array of arrays fails with "expected an array of arrays". On a failure the
// rows already handed over are to be dropped.
Result<void> read_json_rows(std::string_view text,
                            const std::function<void(std::span<const JsonScalar>)>& on_row);

}  // namespace quorvel::wire
