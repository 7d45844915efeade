#include "host/shell_options.hpp"

#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>

namespace quorvel::host {

Result<ShellOptions> parse_shell_options(int argc, const char* const* argv, const EnvLookup& env_in) {
  const auto env = env_or_process(env_in);
  ShellOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--browser") {
      o.browser = true;
      continue;
    }
    if (a == "--help" || a == "-h") {
      o.help = true;
      continue;
    }
    std::string_view value;
    if (a == "--port") {
      if (i + 1 >= argc) return err("--port needs a number");
      value = argv[++i];
    } else if (a.starts_with("--port=")) {
      value = a.substr(7);
    } else {
      return err("unknown argument `" + std::string(a) + "`");
    }
    unsigned port = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
    if (ec != std::errc{} || end != value.data() + value.size() || port > 65535)
      return err("--port needs a number from 0 to 65535, got `" + std::string(value) + "`");
    o.port = static_cast<std::uint16_t>(port);
  }
  auto set = [&](const char* k) {
    const char* v = env(k);
    return v && *v;
  };
  if (!set("DISPLAY") && !set("WAYLAND_DISPLAY")) o.browser = true;
  return o;
}

}  // namespace quorvel::host
