#include "storage/storage.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "storage/storage_impl.hpp"

namespace quorvel {
namespace {

// Protected settings and how their decryption errors name them.
struct Protected {
  std::string_view key, label;
};
constexpr Protected kProtected[] = {{"fuyao_api_key", "API Key"}, {"alert_webhook_url", "告警 Webhook 地址"}};

const Protected* protected_setting(std::string_view key) {
  for (const auto& p : kProtected)
    if (p.key == key) return &p;
  return nullptr;
}
constexpr int kOpenFlags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;  // 0x8046
static_assert(kOpenFlags == 0x8046);

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// The database and its companions hold the user's drawings, notes, positions and
// settings: readable by the user only. A missing database file is created 0600 (SQLite
// gives its -wal and -shm files the database's mode); files left open to others by an
// earlier version are tightened.
Result<void> keep_private(const std::filesystem::path& db_file) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal", ".key"}) {
    auto path = db_file;
    path += suffix;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
      if (S_ISREG(st.st_mode) && (st.st_mode & 077) != 0 && ::chmod(path.c_str(), st.st_mode & 0700) != 0)
        std::fprintf(stderr, "cannot make %s private: %s\n", path.c_str(), std::strerror(errno));
    } else if (errno == ENOENT && *suffix == '\0') {
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0 && errno != EEXIST) return err(std::string("无法打开 SQLite 数据库: ") + std::strerror(errno));
      if (fd >= 0) ::close(fd);
    }
  }
  return {};
}

}  // namespace

Storage::Storage() = default;
Storage::~Storage() = default;

Result<std::unique_ptr<Storage>> Storage::open(const std::filesystem::path& db_file) {
  if (sodium_init() < 0) return err("无法打开 SQLite 数据库: libsodium 初始化失败");
  const auto parent = db_file.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return err("无法创建数据目录: " + ec.message());
  }
  const std::string path = db_file.string();
  if (path.find('\0') != std::string::npos || !valid_utf8(path))
    return err("无法打开 SQLite 数据库: 路径不是有效的 UTF-8 文本");

  if (auto made = keep_private(db_file); !made) return err(made.error());

  // Allocation statistics cost a global mutex on every SQLite allocation and nothing
  // reads them. Only possible before SQLite is first used in the process.
  static const int no_memstatus = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  (void)no_memstatus;

  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, kOpenFlags, nullptr) != SQLITE_OK) {
    std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close_v2(db);
    return err("无法打开 SQLite 数据库: " + msg);
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 5000);
  // A page cache that holds a whole exchange catalogue, so a search scan reads no file.
  sqlite3_exec(db, "PRAGMA cache_size = -32768", nullptr, nullptr, nullptr);

  auto key_file = db_file;
  key_file += ".key";
  std::unique_ptr<Storage> s(new Storage());
  s->impl_ = std::make_unique<Impl>(db, std::move(key_file));
  try {
    sql::exec(db, schema_batch());
  } catch (const sql::SqlError& e) {
    return err(std::string("初始化数据库表失败: ") + e.what());
  }
  if (auto seeded = s->impl_->locked([](sqlite3* c) { seed_watchlist(c); }); !seeded) return err(seeded.error());
  return s;
}

bool Storage::is_protected_setting(std::string_view key) { return protected_setting(key) != nullptr; }

Result<Storage::SettingRead> Storage::read_app_kv(std::string_view key) {
  auto rows = impl_->collect(
      "SELECT value FROM app_kv WHERE key = ?1", [](sql::Stmt& st) { return st.text(0); }, key);
  if (!rows) return err(rows.error());
  SettingRead read;
  if (rows->empty()) return read;
  read.value = std::move(rows->front());
  const Protected* p = protected_setting(key);
  if (!p || !SecretBox::is_sealed(*read.value)) return read;
  auto plain = impl_->secrets.open(*read.value);
  if (plain) {
    read.value = std::move(*plain);
  } else {
    read.value.reset();
    read.unreadable = fmt::format("已保存的 {} 无法解密: {}", p->label, plain.error());
  }
  return read;
}

Result<std::optional<std::string>> Storage::get_app_kv(std::string_view key) {
  auto read = read_app_kv(key);
  if (!read) return err(read.error());
  if (read->unreadable) return err(*read->unreadable);
  return std::move(read->value);
}

Result<void> Storage::set_app_kv(std::string_view key, std::string_view value) {
  std::string protected_value;
  if (is_protected_setting(key) && !value.empty()) {
    auto sealed = impl_->secrets.seal(value);
    if (!sealed) return err(sealed.error());
    protected_value = std::move(*sealed);
    value = protected_value;
  }
  return impl_->execute(
      "INSERT INTO app_kv (key, value) VALUES (?1, ?2)\n"
      "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
      key, value);
}

}  // namespace quorvel
