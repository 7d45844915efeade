#include "json/json_rows.hpp"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace quorvel::json {

namespace {

constexpr std::string_view kShapeError = "expected an array of arrays";

class RowReader {
public:
  RowReader(std::string_view text, const ReadOptions& rules) : text_(text), r_(text, rules) {}

  // Throws JsonReadError for a text that is not JSON; false when it is JSON of another shape.
  bool run(const std::function<void(std::span<const JsonScalar>)>& on_row) {
    bool shape = r_.peek() == JsonReader::Type::Array;
    if (!shape) {
      r_.skip();  // the whole text must be JSON for the shape to be what is reported
    } else {
      r_.read_array([&] {
        if (r_.peek() != JsonReader::Type::Array) {
          r_.skip();
          shape = false;
          return;
        }
        read_row();
        if (shape) on_row(row_);
      });
    }
    r_.finish();
    return shape;
  }

private:
  void read_row() {
    row_.clear();
    r_.read_array([&] {
      JsonScalar v;
      switch (r_.peek()) {
        case JsonReader::Type::String: {
          v.kind = JsonScalar::String;
          v.text = stable(r_.read_string_view(), row_.size());
          break;
        }
        case JsonReader::Type::Number: {
          const JsonNumber n = r_.read_number();
          v.kind = n.integral ? JsonScalar::Integer : JsonScalar::Number;
          v.text = n.text;
          v.number = n.value;
          break;
        }
        case JsonReader::Type::Bool:
          v.kind = JsonScalar::Bool;
          v.truth = r_.read_bool();
          break;
        case JsonReader::Type::Null: (void)r_.try_null(); break;
        case JsonReader::Type::Array:
        case JsonReader::Type::Object:
          r_.skip();
          v.kind = JsonScalar::Container;
          break;
      }
      row_.push_back(v);
    });
  }

  // A string view that lasts the row: one into the text as it is, a decoded one copied to
  // the buffer of its position.
  std::string_view stable(std::string_view s, std::size_t i) {
    const std::less_equal<const char*> le;
    if (le(text_.data(), s.data()) && le(s.data() + s.size(), text_.data() + text_.size())) return s;
    if (buffers_.size() <= i) buffers_.resize(i + 1);
    buffers_[i].assign(s);
    return buffers_[i];
  }

  std::string_view text_;
  JsonReader r_;
  std::vector<JsonScalar> row_;
  std::deque<std::string> buffers_;  // growing keeps the strings where they are
};

}  // namespace

Result<void> read_json_rows(std::string_view text, const ReadOptions& rules,
                            const std::function<void(std::span<const JsonScalar>)>& on_row) {
  try {
    if (!RowReader(text, rules).run(on_row)) return err(std::string(kShapeError));
    return {};
  } catch (const JsonReadError& e) {
    return err(e.what());
  }
}

}  // namespace quorvel::json
