#include "host/data_dir.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::host {
namespace fs = std::filesystem;
namespace {

Result<fs::path> home_dir(const EnvLookup& env) {
  if (const char* h = env("HOME"); h && *h == '/') return fs::path(h);
  passwd pw{};
  passwd* found = nullptr;
  std::string buf(16384, '\0');
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && pw.pw_dir && *pw.pw_dir == '/')
    return fs::path(pw.pw_dir);
  return err("no home directory: HOME is not set and the user has none");
}

// The folder holds drawings, notes, positions and the webhook address: the user's alone.
// A folder made by an earlier version or by hand with wider rights is tightened.
Result<void> make_private_dir(const fs::path& dir) {
  std::error_code ec;
  if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
  if (ec) return err("cannot create " + dir.parent_path().string() + ": " + ec.message());
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return err("cannot create " + dir.string() + ": " + std::strerror(errno));
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return err(dir.string() + " is not a directory");
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), st.st_mode & 0700) != 0)
    std::fprintf(stderr, "cannot make the data folder %s private: %s\n", dir.c_str(), std::strerror(errno));
  return {};
}

}  // namespace

Result<fs::path> resolve_app_data_dir(std::string_view identifier, const EnvLookup& env_in) {
  const auto env = env_or_process(env_in);
  fs::path dir;
  if (const char* o = env("QUORVEL_DATA_DIR"); o && *o) {
    dir = fs::absolute(o);
  } else if (const char* x = env("XDG_DATA_HOME"); x && *x == '/') {
    dir = fs::path(x) / identifier;
  } else {
    auto home = home_dir(env);
    if (!home) return err(home.error());
    dir = *home / ".local" / "share" / identifier;
  }
  if (auto made = make_private_dir(dir); !made) return err(made.error());
  return dir;
}

}  // namespace quorvel::host
