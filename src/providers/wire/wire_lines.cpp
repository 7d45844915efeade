#include "providers/wire/wire_lines.hpp"

namespace quorvel::wire {

std::optional<Assignment> read_assignment(std::string_view line, std::string_view prefix) {
  if (!line.starts_with(prefix)) return std::nullopt;
  const std::string_view rest = line.substr(prefix.size());
  const std::size_t eq = rest.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  Assignment a;
  a.symbol = trim_ws(rest.substr(0, eq));
  std::string_view v = trim_ws(rest.substr(eq + 1));
  while (v.ends_with(';')) v.remove_suffix(1);
  while (v.starts_with('"')) v.remove_prefix(1);
  while (v.ends_with('"')) v.remove_suffix(1);
  a.value = v;
  return a;
}

void split_into(std::string_view s, char sep, std::vector<std::string_view>& out, std::size_t max_pieces) {
  out.clear();
  std::size_t start = 0;
  for (;;) {
    std::size_t p = std::string_view::npos;
    if (out.size() + 1 < max_pieces) {  // fields are short: a plain scan beats memchr
      for (std::size_t k = start; k < s.size(); ++k)
        if (s[k] == sep) {
          p = k;
          break;
        }
    }
    if (p == std::string_view::npos) {
      out.push_back(s.substr(start));
      return;
    }
    out.push_back(s.substr(start, p - start));
    start = p + 1;
  }
}

std::string printable_line(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return out;
}

}  // namespace quorvel::wire
