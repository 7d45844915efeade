#include "atomic_replace.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::host::updater {
namespace {

namespace fs = std::filesystem;

std::string sys_error(const std::string& what) { return what + ": " + std::strerror(errno); }

class Fd {
public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

private:
  int fd_;
};

bool write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

Result<void> copy_into(int from, int to) {
  std::vector<char> buf(1 << 16);
  for (;;) {
    const ssize_t r = ::read(from, buf.data(), buf.size());
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return err(sys_error("cannot read the downloaded update"));
    if (r == 0) return {};
    if (!write_all(to, buf.data(), static_cast<std::size_t>(r))) return err(sys_error("cannot write the new program"));
  }
}

// Staged copy beside the target; removed by the destructor unless committed.
struct Staged {
  std::string path;
  bool committed = false;
  ~Staged() {
    if (!committed && !path.empty()) ::unlink(path.c_str());
  }
};

}  // namespace

Result<void> replace_file_atomically(const std::string& source, const std::string& target,
                                     const std::function<Result<void>(const std::string&)>& check) {
  struct stat old {};
  if (::stat(target.c_str(), &old) != 0) return err(sys_error("cannot inspect the installed program"));
  if (!S_ISREG(old.st_mode)) return err("the installed program is not a regular file");
  const fs::path target_path(target);
  const fs::path dir = target_path.has_parent_path() ? target_path.parent_path() : fs::path(".");

  Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return err(sys_error("cannot read the downloaded update"));

  Staged staged;
  std::string templ = (dir / ("." + target_path.filename().string() + ".update-XXXXXX")).string();
  Fd out(::mkostemp(templ.data(), O_CLOEXEC));
  if (out.get() < 0) return err(sys_error("cannot write beside the installed program"));
  staged.path = templ;

  if (auto copied = copy_into(in.get(), out.get()); !copied) return copied;
  if (::fsync(out.get()) != 0) return err(sys_error("cannot flush the new program"));
  if (::fchmod(out.get(), old.st_mode & 07777) != 0) return err(sys_error("cannot set the new program's mode"));
  if (::close(out.release()) != 0) return err(sys_error("cannot write the new program"));

  if (auto ok = check(staged.path); !ok) return ok;

  if (::rename(staged.path.c_str(), target.c_str()) != 0) return err(sys_error("cannot move the new program in place"));
  staged.committed = true;
  // Make the rename itself durable.
  Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.get() >= 0) ::fsync(d.get());
  return {};
}

Result<std::string> make_private_dir(const std::string& parent) {
  std::error_code ec;
  const fs::path base = parent.empty() ? fs::temp_directory_path(ec) : fs::path(parent);
  if (ec) return err("no temporary directory for the update");
  std::string templ = (base / "quorvel-update-XXXXXX").string();
  if (::mkdtemp(templ.data()) == nullptr) return err(sys_error("cannot create a directory for the update"));
  return templ;
}

}  // namespace quorvel::host::updater
