#pragma once
// The `format` argument of the commands that can answer their bulk in columns: "json" (the
// default, the answer as the command layer defines it) or "columns".

#include <string>

#include <fmt/format.h>

#include "state/command_args.hpp"

namespace quorvel {

inline bool read_columns_format(const CommandArgs& args) {
  const auto format = args.optional("format", [](const decode::Json& v) {
    std::string f = decode::as_string(v);
    if (f != "json" && f != "columns") {
      throw decode::DecodeError(fmt::format("unknown variant `{}`, expected `json` or `columns`", f));
    }
    return f;
  });
  return format == "columns";
}

}  // namespace quorvel
