#include "storage/secret_box.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

namespace quorvel {
namespace {

constexpr std::string_view kPrefix = "secretbox:v1:";
static_assert(crypto_secretbox_KEYBYTES == 32);

const char* kUnreadable = "密钥文件无法读取";
const char* kDamaged = "数据已损坏或密钥不匹配";

std::string sys_error() { return std::strerror(errno); }

bool write_all(int fd, const unsigned char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

void sync_dir(const std::filesystem::path& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

SecretBox::SecretBox(std::filesystem::path key_file) : key_file_(std::move(key_file)) {}

SecretBox::~SecretBox() {
  if (key_) sodium_memzero(key_->data(), key_->size());
}

bool SecretBox::is_sealed(std::string_view stored) { return stored.starts_with(kPrefix); }

Result<void> SecretBox::load_key(Load how) {
  if (key_) return {};
  Key key{};
  const int fd = ::open(key_file_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  const int open_errno = errno;
  if (fd >= 0) {
    struct stat st {};
    ssize_t got = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == static_cast<off_t>(key.size()))
      got = ::read(fd, key.data(), key.size());
    ::close(fd);
    if (got == static_cast<ssize_t>(key.size())) {
      key_ = key;
      sodium_memzero(key.data(), key.size());
      return {};
    }
    sodium_memzero(key.data(), key.size());
  }
  if (fd < 0 && open_errno == ENOENT) {
    if (how == Load::Existing) return err(kUnreadable);
  } else {
    // There, but not a key this class wrote: a link, a folder, another size, no access.
    if (how != Load::MakeIfNeeded) return err(kUnreadable);
    auto aside = key_file_;
    aside += fmt::format(".unreadable-{}", std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::system_clock::now().time_since_epoch())
                                               .count());
    if (std::rename(key_file_.c_str(), aside.c_str()) != 0)
      return err(fmt::format("无法替换无法读取的密钥文件: {}", sys_error()));
    std::fprintf(stderr, "the unreadable key file was moved to %s; a new one is made\n", aside.c_str());
  }

  // Write the new key to a private temporary file, then link it into place: a reader
  // never sees a partial key, and a concurrent creator's key wins if it came first.
  randombytes_buf(key.data(), key.size());
  auto tmp = key_file_;
  tmp += fmt::format(".tmp{}", ::getpid());
  ::unlink(tmp.c_str());
  const int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (out < 0) {
    sodium_memzero(key.data(), key.size());
    return err(fmt::format("无法创建密钥文件: {}", sys_error()));
  }
  const bool written = ::fchmod(out, 0600) == 0 && write_all(out, key.data(), key.size()) && ::fsync(out) == 0;
  ::close(out);
  sodium_memzero(key.data(), key.size());
  if (!written) {
    const auto e = sys_error();
    ::unlink(tmp.c_str());
    return err(fmt::format("无法创建密钥文件: {}", e));
  }
  const int linked = ::link(tmp.c_str(), key_file_.c_str());
  const int link_errno = errno;
  ::unlink(tmp.c_str());
  if (linked != 0 && link_errno != EEXIST) return err(fmt::format("无法创建密钥文件: {}", std::strerror(link_errno)));
  sync_dir(key_file_.parent_path());
  return load_key(Load::Existing);
}

Result<std::string> SecretBox::seal(std::string_view plain) {
  std::lock_guard lock(mu_);
  if (auto r = load_key(Load::MakeIfNeeded); !r) return err(r.error());
  std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
  unsigned char* nonce = box.data();
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.data()),
                        plain.size(), nonce, key_->data());
  std::string out(kPrefix);
  std::string b64(sodium_base64_ENCODED_LEN(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(b64.data(), b64.size(), box.data(), box.size(), sodium_base64_VARIANT_ORIGINAL);
  b64.resize(std::strlen(b64.c_str()));
  return out + b64;
}

Result<std::string> SecretBox::open(std::string_view sealed) {
  if (!is_sealed(sealed)) return err(kDamaged);
  const std::string_view b64 = sealed.substr(kPrefix.size());
  std::vector<unsigned char> box(b64.size());
  std::size_t len = 0;
  if (sodium_base642bin(box.data(), box.size(), b64.data(), b64.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
    return err(kDamaged);
  std::lock_guard lock(mu_);
  if (auto r = load_key(Load::Existing); !r) return err(r.error());
  const unsigned char* nonce = box.data();
  const unsigned char* cipher = nonce + crypto_secretbox_NONCEBYTES;
  const std::size_t cipher_len = len - crypto_secretbox_NONCEBYTES;
  std::string plain(cipher_len - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), cipher, cipher_len, nonce,
                                 key_->data()) != 0)
    return err(kDamaged);
  return plain;
}

}  // namespace quorvel
