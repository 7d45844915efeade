#include "host/write_file_atomically.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::host {
namespace {

namespace fs = std::filesystem;

Error failed(const char* what, const fs::path& path, int code) {
  return err(std::string("cannot ") + what + " " + path.string() + ": " + std::strerror(code));
}

// Writes text to tmp and flushes it; tmp is gone again unless this succeeds.
Result<void> stage(const fs::path& tmp, std::string_view text) {
  ::unlink(tmp.c_str());  // a leftover, or a link planted there
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return failed("create", tmp, errno);
  int code = ::fchmod(fd, 0600) == 0 ? 0 : errno;
  for (std::size_t done = 0; code == 0 && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) code = n < 0 ? errno : EIO;
    else done += static_cast<std::size_t>(n);
  }
  if (code == 0 && ::fsync(fd) != 0) code = errno;
  if (::close(fd) != 0 && code == 0) code = errno;
  if (code == 0) return {};
  ::unlink(tmp.c_str());
  return failed("write", tmp, code);
}

Result<void> move_into_place(const fs::path& tmp, const fs::path& path) {
  if (std::rename(tmp.c_str(), path.c_str()) == 0) return {};
  const int code = errno;
  ::unlink(tmp.c_str());
  return failed("replace", path, code);
}

// Makes the rename itself last.
Result<void> sync_folder(const fs::path& path) {
  const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return failed("open the folder", dir, errno);
  const int code = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  if (code != 0) return failed("flush the folder", dir, code);
  return {};
}

}  // namespace

Result<void> write_file_atomically(const fs::path& path, std::string_view text) {
  fs::path tmp = path;
  tmp += ".tmp";
  if (auto r = stage(tmp, text); !r) return r;
  if (auto r = move_into_place(tmp, path); !r) return r;
  return sync_folder(path);
}

}  // namespace quorvel::host
