#pragma once
// Script-style quote answers: one `{prefix}{symbol}="{value}";` assignment per line.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::wire {

struct Assignment {
  std::string_view symbol;  // trimmed
  std::string_view value;   // trimmed, trailing ';' and surrounding '"' removed
};

// The lines of `text` (ending at "\n", a "\r" before it dropped), each trimmed of white
// space, empty ones included.
template <class F>
void for_each_trimmed_line(std::string_view text, F&& f);

// One trimmed line read as an assignment: it must begin with `prefix`; the symbol runs to
// the first '='. Nothing when the prefix or the '=' is missing.
std::optional<Assignment> read_assignment(std::string_view line, std::string_view prefix);

// The text cut at every `sep` (empty pieces kept; "" gives one empty piece), into `out`;
// at most `max_pieces` pieces (the last one then holds the rest of the text).
void split_into(std::string_view s, char sep, std::vector<std::string_view>& out,
                std::size_t max_pieces = static_cast<std::size_t>(-1));

// The text with every control character (C0 and DEL) turned into a blank, so that outside
// text written into a diagnostic line stays on that line.
std::string printable_line(std::string_view s);

}  // namespace quorvel::wire

#include "util/text.hpp"

template <class F>
void quorvel::wire::for_each_trimmed_line(std::string_view text, F&& f) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    f(quorvel::trim_ws(line));
    if (end == text.size()) break;
    start = end + 1;
  }
}
