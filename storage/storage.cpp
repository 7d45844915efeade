#include "storage/storage.hpp"

#include <system_error>

#include <sodium.h>

#include "storage/storage_impl.hpp"

namespace quorvel {
namespace {

constexpr std::string_view kApiKey = "fuyao_api_key";
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI |
                           SQLITE_OPEN_NOMUTEX;  // 0x8046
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
  if (auto seeded = s->impl_->locked([](sqlite3* c) { seed_watchlist(c); }); !seeded)
    return err(seeded.error());
  return s;
}

Result<std::optional<std::string>> Storage::get_app_kv(std::string_view key) {
  auto rows = impl_->collect("SELECT value FROM app_kv WHERE key = ?1",
                             [](sql::Stmt& st) { return st.text(0); }, key);
  if (!rows) return err(rows.error());
  std::optional<std::string> stored;
  if (!rows->empty()) stored = std::move(rows->front());
  if (key != kApiKey || !stored || !SecretBox::is_sealed(*stored)) return stored;
  auto plain = impl_->secrets.open(*stored);
  if (!plain) return err(plain.error());
  return std::optional<std::string>(std::move(*plain));
}

Result<void> Storage::set_app_kv(std::string_view key, std::string_view value) {
  std::string protected_value;
  if (key == kApiKey && !value.empty()) {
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
