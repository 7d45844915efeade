#include "providers/wire/table_search.hpp"

#include "util/text.hpp"

namespace quorvel::wire {

std::optional<TableQuery> table_query(std::string_view query) {
  const std::string_view q = trim_ws(query);
  if (q.empty()) return std::nullopt;
  TableQuery t;
  t.upper = ascii_upper(q);
  for (char c : t.upper)
    if (c != '/' && c != '-' && c != ' ') t.key += c;
  return t;
}

bool table_row_matches(const TableQuery& q, std::string_view symbol, std::string_view name,
                       std::span<const std::string_view> aliases) {
  if (symbol.find(q.key) != std::string_view::npos) return true;
  if (ascii_upper(name).find(q.upper) != std::string::npos) return true;
  for (const auto alias : aliases) {
    const std::string a = ascii_upper(alias);
    if (a.find(q.upper) != std::string::npos || q.upper.find(a) != std::string::npos) return true;
  }
  return false;
}

}  // namespace quorvel::wire
