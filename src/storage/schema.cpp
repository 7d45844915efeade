#include "storage/storage_impl.hpp"

namespace quorvel {

const char* schema_batch() {
  return R"sql(
PRAGMA journal_mode = WAL;
PRAGMA synchronous = NORMAL;
CREATE TABLE IF NOT EXISTS app_kv (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS candles_cache (
  thscode TEXT NOT NULL,
  adjust TEXT NOT NULL,
  date_ms INTEGER NOT NULL,
  time_sec INTEGER NOT NULL,
  open REAL NOT NULL,
  high REAL NOT NULL,
  low REAL NOT NULL,
  close REAL NOT NULL,
  volume REAL NOT NULL,
  turnover REAL NOT NULL,
  PRIMARY KEY (thscode, adjust, date_ms)
);
CREATE INDEX IF NOT EXISTS idx_candles_lookup ON candles_cache (thscode, adjust, date_ms);
DELETE FROM candles_cache WHERE adjust NOT LIKE '%:%';
CREATE TABLE IF NOT EXISTS watchlist (
  position INTEGER NOT NULL,
  thscode TEXT PRIMARY KEY,
  ticker TEXT NOT NULL,
  name TEXT NOT NULL,
  exchange TEXT NOT NULL,
  asset_type TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS pine_scripts (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  source TEXT NOT NULL,
  enabled INTEGER NOT NULL DEFAULT 1,
  params_json TEXT NOT NULL DEFAULT '{}',
  updated_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS drawings (
  id TEXT PRIMARY KEY,
  symbol TEXT NOT NULL,
  layout_id TEXT NOT NULL DEFAULT 'default',
  tool_type TEXT NOT NULL,
  points_json TEXT NOT NULL,
  style_json TEXT NOT NULL,
  locked INTEGER NOT NULL DEFAULT 0,
  visible INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_drawings_symbol ON drawings (symbol, created_at);
CREATE TABLE IF NOT EXISTS alerts (
  id TEXT PRIMARY KEY,
  symbol TEXT NOT NULL,
  name TEXT NOT NULL,
  condition TEXT NOT NULL,
  threshold REAL NOT NULL,
  note TEXT NOT NULL DEFAULT '',
  enabled INTEGER NOT NULL DEFAULT 1,
  triggered_at INTEGER,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS symbol_notes (
  symbol TEXT PRIMARY KEY,
  content TEXT NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS layouts (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  config_json TEXT NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS positions (
  symbol TEXT PRIMARY KEY,
  cost_price REAL NOT NULL,
  quantity REAL NOT NULL,
  note TEXT NOT NULL DEFAULT '',
  updated_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS instruments_catalog (
  thscode TEXT PRIMARY KEY,
  ticker TEXT NOT NULL,
  name TEXT NOT NULL,
  exchange TEXT NOT NULL,
  asset_type TEXT NOT NULL,
  currency TEXT NOT NULL,
  market_group TEXT NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_instruments_ticker ON instruments_catalog (ticker);
CREATE INDEX IF NOT EXISTS idx_instruments_name ON instruments_catalog (name);
CREATE INDEX IF NOT EXISTS idx_instruments_group ON instruments_catalog (market_group, updated_at);
)sql";
}

void seed_watchlist(sqlite3* db) {
  struct Row {
    const char *code, *name;
  };
  static constexpr Row kDefaults[] = {
      {"300750.SZ", "宁德时代"}, {"600519.SH", "贵州茅台"}, {"002594.SZ", "比亚迪"},   {"601318.SH", "中国平安"},
      {"000001.SZ", "平安银行"}, {"600036.SH", "招商银行"}, {"300059.SZ", "东方财富"}, {"688981.SH", "中芯国际"},
  };
  sql::Stmt count(db, "SELECT COUNT(*) FROM watchlist");
  if (!count.step() || count.i64(0) != 0) return;
  sql::Stmt insert(db,
                   "INSERT OR IGNORE INTO watchlist (position, thscode, ticker, name, exchange, asset_type)\n"
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  std::int64_t position = 0;
  for (const auto& r : kDefaults) {
    const std::string_view code = r.code;
    const auto ticker = code.substr(0, code.find('.'));
    const char* exchange = code.ends_with(".SZ") ? "SZSE" : "SSE";
    insert.bind_all(position++, code, ticker, r.name, exchange, "a-share").run();
  }
}

}  // namespace quorvel
