#pragma once
// The program's flags: --browser (loopback browser mode; also chosen when there is no
// display), --port N (browser mode's port, 0 = any free port) and --help.

#include <cstdint>

#include "host/app_context.hpp"
#include "util/result.hpp"

namespace quorvel::host {

struct ShellOptions {
  bool browser = false;
  std::uint16_t port = 0;
  bool help = false;  // --help or -h: print kHelp and exit 0
};

inline constexpr const char* kUsage = "usage: quorvel [--browser] [--port N] [--help]";
inline constexpr const char* kHelp =
    "usage: quorvel [--browser] [--port N] [--help]\n"
    "\n"
    "Quorvel, a market-analysis terminal. Opens its window, or without a display (or with\n"
    "--browser) serves the terminal on 127.0.0.1 and prints the address to open once.\n"
    "\n"
    "  --browser   loopback browser mode instead of the window\n"
    "  --port N    browser mode's port (0, the default: any free port)\n"
    "  --help, -h  this text\n"
    "\n"
    "Data: $XDG_DATA_HOME/cn.tamsek.desktop/tamsek.sqlite3 (default\n"
    "~/.local/share/cn.tamsek.desktop), or the folder QUORVEL_DATA_DIR names.\n"
    "QUORVEL_URL_FILE: browser mode also writes its address line to this file.\n"
    "Stop: close the window, or press Ctrl+C where it runs.\n";

// Unknown flags and bad ports are errors. Browser mode is also chosen when neither
// DISPLAY nor WAYLAND_DISPLAY is set.
Result<ShellOptions> parse_shell_options(int argc, const char* const* argv, const EnvLookup& env = {});

}  // namespace quorvel::host
