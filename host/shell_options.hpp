#pragma once
// The program's flags: --browser (loopback browser mode; also chosen when there is no
// display) and --port N (browser mode's port, 0 = any free port).

#include <cstdint>

#include "host/app_context.hpp"
#include "util/result.hpp"

namespace quorvel::host {

struct ShellOptions {
  bool browser = false;
  std::uint16_t port = 0;
};

inline constexpr const char* kUsage = "usage: quorvel [--browser] [--port N]";

// Unknown flags and bad ports are errors. Browser mode is also chosen when neither
// DISPLAY nor WAYLAND_DISPLAY is set.
Result<ShellOptions> parse_shell_options(int argc, const char* const* argv,
                                         const EnvLookup& env = {});

}  // namespace quorvel::host
