/*
 * Checks what opening a store sets up and guards: schema, seed rows, file permissions, error
 * texts, the encryption of protected settings and the lock that a fault breaks. Many tests close
 * and reopen the same database, since purging, seeding and tightening permissions happen at open.
 * Raw SQL beside the store's own calls shows what really lies on disk and plants states that the
 * interface would not write.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "storage/storage_impl.hpp"
#include "storage/tests/temp_store.hpp"

using namespace quorvel;

namespace {

using OpenTest = quorvel::testing::TempStore;

// A file that cannot be opened reads as an empty string, not as an error.
std::string file_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(OpenTest, FreshStoreHasTenTablesFiveIndexesWalAndTheDefaultWatchlist) {
  EXPECT_EQ(query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
            (std::vector<std::string>{"alerts", "app_kv", "candles_cache", "drawings", "instruments_catalog", "layouts",
                                      "pine_scripts", "positions", "symbol_notes", "watchlist"}));
  // The condition on sql leaves out the indexes SQLite creates by itself for PRIMARY KEY and
  // UNIQUE constraints, which carry no SQL text.
  EXPECT_EQ(query("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name"),
            (std::vector<std::string>{"idx_candles_lookup", "idx_drawings_symbol", "idx_instruments_group",
                                      "idx_instruments_name", "idx_instruments_ticker"}));
  EXPECT_EQ(query("PRAGMA journal_mode"), std::vector<std::string>{"wal"});
  EXPECT_EQ(query("SELECT position || ' ' || thscode || ' ' || ticker || ' ' || name || ' ' || "
                  "exchange || ' ' || asset_type FROM watchlist ORDER BY position"),
            (std::vector<std::string>{
                "0 300750.SZ 300750 宁德时代 SZSE a-share", "1 600519.SH 600519 贵州茅台 SSE a-share",
                "2 002594.SZ 002594 比亚迪 SZSE a-share", "3 601318.SH 601318 中国平安 SSE a-share",
                "4 000001.SZ 000001 平安银行 SZSE a-share", "5 600036.SH 600036 招商银行 SSE a-share",
                "6 300059.SZ 300059 东方财富 SZSE a-share", "7 688981.SH 688981 中芯国际 SSE a-share"}));
  // Defaults of the columns the writes never leave out.
  exec("INSERT INTO alerts (id, symbol, name, condition, threshold, created_at) VALUES ('a','s','n','c',1,2)");
  // IFNULL is needed because joining NULL with || makes the whole text NULL.
  EXPECT_EQ(query("SELECT note || '|' || enabled || '|' || IFNULL(triggered_at, 'null') FROM alerts"),
            std::vector<std::string>{"|1|null"});
}

TEST_F(OpenTest, EveryStartPurgesUntaggedCandlesAndSeedsOnlyAnEmptyWatchlist) {
  // The first row's adjust value lacks the "provider:" part and must be purged at the next open;
  // the second one has it and must stay.
  exec(
      "INSERT INTO candles_cache VALUES ('A.SZ','forward',1,1,1,1,1,1,1,1),"
      "('A.SZ','tickflow:forward',1,1,1,1,1,1,1,1)");
  ASSERT_TRUE(store_->replace_watchlist({{"X.US", "X", "x", "NASDAQ", "us"}}));
  reopen();
  EXPECT_EQ(query("SELECT adjust FROM candles_cache"), std::vector<std::string>{"tickflow:forward"});
  EXPECT_EQ(query("SELECT thscode FROM watchlist"), std::vector<std::string>{"X.US"});

  ASSERT_TRUE(store_->replace_watchlist({}));
  // An emptied list stays empty while the store is open. Seeding is part of opening, so the eight
  // defaults return only after the reopen below.
  EXPECT_TRUE(query("SELECT thscode FROM watchlist").empty());
  reopen();
  EXPECT_EQ(query("SELECT COUNT(*) FROM watchlist"), std::vector<std::string>{"8"});
}

TEST_F(OpenTest, OpeningFailuresCarryTheirPrefixes) {
  const auto not_dir = dir_ / "plain-file";
  std::ofstream(not_dir) << "x";
  // SQLite does not read the file when it opens a connection, so junk contents come to light at
  // the first statement. That is why this case carries the schema prefix and not the opening one.
  const auto not_db = dir_ / "junk.sqlite3";
  std::ofstream(not_db) << std::string(4096, 'j');
  std::filesystem::create_directories(dir_ / "a-directory");
  struct Case {
    std::filesystem::path path;
    std::string prefix;
  } cases[] = {
      {not_dir / "sub" / "tamsek.sqlite3", "无法创建数据目录: "},
      {not_db, "初始化数据库表失败: file is not a database"},
      {dir_ / "a-directory", "无法打开 SQLite 数据库: "},
      {dir_ / "bad-\xff-utf8.sqlite3", "无法打开 SQLite 数据库: "},
  };
  for (const auto& c : cases) {
    auto s = Storage::open(c.path);
    ASSERT_FALSE(s) << c.path;
    EXPECT_TRUE(s.error().starts_with(c.prefix)) << c.path << ": " << s.error();
  }
  // The path with invalid UTF-8 must be refused before anything is created under that name.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "bad-\xff-utf8.sqlite3"));
}

TEST_F(OpenTest, SettingsAreStoredExactlyAndReplaced) {
  EXPECT_EQ(*store_->get_app_kv("theme"), std::nullopt);
  ASSERT_TRUE(store_->set_app_kv("theme", "light"));
  // The blanks around the word must survive, and the second save must replace the row instead of
  // adding one.
  ASSERT_TRUE(store_->set_app_kv("theme", " dark "));
  EXPECT_EQ(*store_->get_app_kv("theme"), " dark ");
  EXPECT_EQ(query("SELECT key || '=' || value FROM app_kv"), std::vector<std::string>{"theme= dark "});
  // Values are bound, never spliced into the statement.
  const std::string tricky = "x'); DROP TABLE app_kv; --";
  ASSERT_TRUE(store_->set_app_kv(tricky, tricky));
  EXPECT_EQ(*store_->get_app_kv(tricky), tricky);
}

TEST_F(OpenTest, TheApiKeyIsNeverInClearOnDiskAndReadsBackAfterReopening) {
  const std::string secret = "sk-secret-123456";
  ASSERT_TRUE(store_->set_app_kv("fuyao_api_key", secret));
  EXPECT_EQ(*store_->get_app_kv("fuyao_api_key"), secret);

  const auto stored = query("SELECT value FROM app_kv WHERE key = 'fuyao_api_key'");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].find(secret), std::string::npos);
  // In WAL mode fresh writes land in the -wal file first, so searching the main database file
  // alone would prove little.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    auto p = db_path();
    p += suffix;
    EXPECT_EQ(file_bytes(p).find(secret), std::string::npos) << p;
  }
  auto key_file = db_path();
  key_file += ".key";
  struct stat st {};
  ASSERT_EQ(::stat(key_file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The key file holds what is needed to decrypt, and the setting itself must not appear there
  // either.
  EXPECT_EQ(file_bytes(key_file).find(secret), std::string::npos);

  // A new store object has to load the key from its file, so this shows that decryption does not
  // depend on state left in memory.
  reopen();
  EXPECT_EQ(*store_->get_app_kv("fuyao_api_key"), secret);
  // Two saves of one key give different stored texts (fresh nonce each time).
  ASSERT_TRUE(store_->set_app_kv("fuyao_api_key", secret));
  EXPECT_NE(query("SELECT value FROM app_kv WHERE key = 'fuyao_api_key'"), stored);

  ASSERT_TRUE(store_->set_app_kv("fuyao_api_key", ""));
  EXPECT_EQ(query("SELECT value FROM app_kv WHERE key = 'fuyao_api_key'"), std::vector<std::string>{""});
  EXPECT_EQ(*store_->get_app_kv("fuyao_api_key"), "");
  // A value written in clear by an earlier version is handed back unchanged.
  exec("UPDATE app_kv SET value = 'legacy-key' WHERE key = 'fuyao_api_key'");
  EXPECT_EQ(*store_->get_app_kv("fuyao_api_key"), "legacy-key");
}

// Other local users must not read drawings, notes, positions or settings: the database
// and its companions are created 0600, and older files open to others are tightened.
TEST_F(OpenTest, TheDatabaseFilesAreTheUsersAlone) {
  ASSERT_TRUE(store_->set_app_kv("fuyao_api_key", "sk-1"));  // the key file too
  // Masks out the file type bits, so the result compares directly with 0600.
  auto mode = [](const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
  };
  auto with = [&](const char* suffix) {
    auto p = db_path();
    p += suffix;
    return p;
  };
  for (const char* suffix : {"", "-wal", "-shm", ".key"}) EXPECT_EQ(mode(with(suffix)), 0600u) << suffix;

  // The store is closed before the modes are loosened, so the tightening checked below has to come
  // from the open itself.
  store_.reset();
  for (const char* suffix : {"", "-wal", "-shm", ".key"}) ::chmod(with(suffix).c_str(), 0644);
  reopen();
  for (const char* suffix : {"", "-wal", "-shm", ".key"}) EXPECT_EQ(mode(with(suffix)), 0600u) << suffix;
  EXPECT_EQ(*store_->get_app_kv("fuyao_api_key"), "sk-1");

  // A fresh store under a permissive umask.
  store_.reset();
  std::filesystem::remove_all(dir_);
  // With a umask of 0 nothing is masked out of the modes of new files, so 0600 has to come from
  // the store. The umask belongs to the whole process and is therefore put back right after the
  // open.
  const mode_t old = ::umask(0);
  reopen();
  ::umask(old);
  ASSERT_TRUE(store_->set_app_kv("theme", "dark"));
  // The key file is not in this list: the new store has saved no protected setting.
  for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(mode(with(suffix)), 0600u) << suffix;
}

TEST_F(OpenTest, AKeyThatCannotBeDecryptedIsAnErrorNeverTheStoredText) {
  ASSERT_TRUE(store_->set_app_kv("fuyao_api_key", "sk-secret-123456"));
  const auto sealed = query("SELECT value FROM app_kv WHERE key = 'fuyao_api_key'")[0];
  auto key_file = db_path();
  key_file += ".key";

  std::string flipped = sealed;
  // Changes one character near the end to one that surely differs: an 'A' becomes 'B', anything
  // else becomes 'A'.
  flipped[flipped.size() - 3] = flipped[flipped.size() - 3] == 'A' ? 'B' : 'A';
  // Three ways to lose the value: altered text, text cut short by 8 characters, and intact text
  // without its key file. The last must stay last, because once the key file is gone the other two
  // would fail for that reason instead.
  struct Case {
    std::string stored;
    bool drop_key_file;
  } cases[] = {{flipped, false}, {sealed.substr(0, sealed.size() - 8), false}, {sealed, true}};
  for (const auto& c : cases) {
    exec("UPDATE app_kv SET value = '" + c.stored + "' WHERE key = 'fuyao_api_key'");
    if (c.drop_key_file) std::filesystem::remove(key_file);
    // Reopening drops a key that the store may still hold in memory; without it the removed key
    // file might go unnoticed.
    reopen();
    auto r = store_->get_app_kv("fuyao_api_key");
    ASSERT_FALSE(r) << c.stored;
    EXPECT_TRUE(r.error().starts_with("已保存的 API Key 无法解密")) << r.error();
    // The error text must not repeat the stored value, since such texts can end up on screen or in
    // logs.
    EXPECT_EQ(r.error().find(c.stored), std::string::npos);
  }
}

TEST_F(OpenTest, AFaultInsideTheLockBreaksItButADatabaseErrorDoesNot) {
  // The second row repeats code "A", so the replace fails midway. The eight default rows must
  // still be there afterwards, which means the removal of the old list was rolled back too.
  auto dup = store_->replace_watchlist({{"A", "a", "a", "e", "t"}, {"A", "b", "b", "e", "t"}});
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error(), "UNIQUE constraint failed: watchlist.thscode");
  EXPECT_EQ(store_->list_watchlist()->size(), 8u);

  auto& impl = StorageAccess::impl(*store_);
  // The lock treats just sql::SqlError as an ordinary failure. Any other exception marks it broken
  // and is thrown on to the caller, hence the EXPECT_THROW.
  EXPECT_THROW((void)impl.lock.run([]() -> int { throw std::runtime_error("fault"); }), std::runtime_error);
  // From here on reads and writes alike answer the same text, and nothing in this run repairs the
  // lock.
  EXPECT_EQ(store_->get_app_kv("theme").error(), kPoisonedLock);
  EXPECT_EQ(store_->set_app_kv("theme", "dark").error(), kPoisonedLock);
  EXPECT_EQ(store_->list_alerts().error(), kPoisonedLock);
  EXPECT_EQ(store_->load_cached_candles_any_provider("A", "forward").error(), kPoisonedLock);
  // Shortcuts that never take the lock still answer.
  EXPECT_TRUE(store_->upsert_candles("A", "forward", "tickflow", {}));
  EXPECT_EQ(*store_->upsert_instruments("SZ", {}), 0u);
  EXPECT_TRUE(store_->search_instruments("  ", 10)->empty());
}

}  // namespace
