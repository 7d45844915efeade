#pragma once
// Streaming a JSON array of arrays (the kline answers) row by row, as scalars, without
// building a tree.

#include <functional>
#include <span>
#include <string_view>

#include "json/json_reader.hpp"
#include "util/result.hpp"

namespace quorvel::json {

// One scalar of a row: its kind and its text (a string's decoded content, a number's
// literal as written). Containers inside a row are read but not kept.
struct JsonScalar {
  enum Kind { Null, Bool, Integer, Number, String, Container } kind = Null;
  std::string_view text;  // valid until the next row
  bool truth = false;
  double number = 0;  // the value of an Integer or a Number
};

// Each inner array handed to `on_row` as it is read. The whole text is checked as a tree
// read would check it; a text that is JSON but not an array of arrays fails with
// "expected an array of arrays". On a failure the rows already handed over are to be
// dropped.
Result<void> read_json_rows(std::string_view text, const ReadOptions& rules,
                            const std::function<void(std::span<const JsonScalar>)>& on_row);

}  // namespace quorvel::json
