#pragma once
// Matching a search query against a built-in instrument table (the FX/metal instruments
// and the crypto pairs search the same way).

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvel::wire {

struct TableQuery {
  std::string upper;  // the trimmed query, upper-cased
  std::string key;    // `upper` without '/', '-' and blanks (U+0020)
};

// Nothing for an empty or blank query. Upper-casing is ASCII only: the tables' names and
// aliases hold no other cased letters.
std::optional<TableQuery> table_query(std::string_view query);

// The row's ticker or symbol contains the key (an empty key matches every row), its
// upper-cased name contains the query, or one of its aliases contains the query or is
// contained in it.
bool table_row_matches(const TableQuery& q, std::string_view symbol, std::string_view name,
                       std::span<const std::string_view> aliases);

}  // namespace quorvel::wire
