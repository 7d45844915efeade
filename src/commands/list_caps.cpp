/*
 * Guards list arguments by comparing an array's element count with a cap.
 */
#include "commands/list_caps.hpp"

#include <fmt/format.h>

#include "state/command_args.hpp"

namespace quorvel {

void check_list_cap(const decode::Json& v, std::size_t cap, std::string_view what) {
  // Exactly cap elements pass: with a cap of 1000, 1001 is the first length refused.
  if (v.is_array() && v.size() > cap)
    throw ArgError(fmt::format("{}过多：最多 {} 个，收到 {} 个", what, cap, v.size()));
}

}  // namespace quorvel
