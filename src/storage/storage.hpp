#pragma once
// The local store: one SQLite connection behind one lock. Every operation is a plain
// blocking call that answers its result or an error text.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "market/candle.hpp"
#include "market/ticker_info.hpp"
#include "storage/records.hpp"
#include "util/result.hpp"

namespace quorvel {

class Storage {
public:
  // Creates the directory if needed, opens or creates the database file, applies the
  // schema and the seed. Errors carry the opening prefixes.
  static Result<std::unique_ptr<Storage>> open(const std::filesystem::path& db_file);

  ~Storage();
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  // Settings. The values of "fuyao_api_key" and "alert_webhook_url" (it carries the chat
  // platform's access token) are kept encrypted for the current user and handed back in
  // clear; a value stored in clear by an earlier version is handed back as it is. A
  // stored value that cannot be decrypted here is an error, never "absent".
  Result<std::optional<std::string>> get_app_kv(std::string_view key);
  Result<void> set_app_kv(std::string_view key, std::string_view value);

  // A setting as get_app_kv reads it, with a protected value that cannot be decrypted
  // here (its key file is missing, damaged or another installation's, or the value is
  // damaged) told apart from a store failure: the store answered, the value is lost,
  // and saving the setting again recovers (set_app_kv replaces an unreadable key file).
  struct SettingRead {
    std::optional<std::string> value;       // none: absent, or unreadable
    std::optional<std::string> unreadable;  // why it cannot be read, when it cannot
  };
  Result<SettingRead> read_app_kv(std::string_view key);
  static bool is_protected_setting(std::string_view key);

  // Candle series, stored per code under "{provider}:{adjust}".
  Result<void> upsert_candles(std::string_view thscode, std::string_view adjust, std::string_view provider,
                              const CandleList& candles);
  Result<CandleList> load_candles(std::string_view thscode, std::string_view adjust, std::string_view provider);
  // The first non-empty series among unified, tickflow, tencent, yahoo, fuyao.
  Result<CandleList> load_cached_candles_any_provider(std::string_view thscode, std::string_view adjust);
  // Folds a fresh series into the unified one; answers the unified series as stored.
  Result<CandleList> merge_unified_candles(std::string_view thscode, std::string_view adjust, const CandleList& candles,
                                           bool allow_replace);

  // Watchlist, in list order.
  Result<std::vector<WatchlistItem>> list_watchlist();
  Result<void> replace_watchlist(const std::vector<WatchlistItem>& items);

  // Instrument catalogue.
  Result<std::int64_t> count_instruments();
  Result<std::optional<std::int64_t>> catalog_last_updated(std::string_view market_group);
  // Answers the number of records given.
  Result<std::size_t> upsert_instruments(std::string_view market_group, const std::vector<TickerInfo>& items);
  // Best match first; the limit is clamped to 1..100.
  Result<std::vector<TickerInfo>> search_instruments(std::string_view query, std::size_t limit);

  // Price alerts, newest created first.
  Result<std::vector<AlertRecord>> list_alerts();
  Result<void> upsert_alert(const AlertRecord& alert);
  // Disarms an alert that fired (enabled false, triggered_at = fired_at) only while its
  // row is still exactly `as_read`; false when it was deleted or changed meanwhile.
  Result<bool> mark_alert_fired(const AlertRecord& as_read, std::int64_t fired_at);
  Result<void> delete_alert(std::string_view id);

  // Drawings of one symbol, oldest created first.
  Result<std::vector<DrawingRecord>> list_drawings(std::string_view symbol);
  Result<void> upsert_drawing(const DrawingRecord& drawing);
  Result<void> delete_drawing(std::string_view id);
  Result<void> clear_drawings(std::string_view symbol);
  Result<void> replace_drawings(std::string_view symbol, const std::vector<DrawingRecord>& drawings);

  // Layouts, most recently updated first.
  Result<std::vector<LayoutRecord>> list_layouts();
  Result<void> upsert_layout(const LayoutRecord& layout);
  Result<void> delete_layout(std::string_view id);

  // Pine scripts, most recently updated first.
  Result<std::vector<PineScriptRecord>> list_pine_scripts();
  Result<void> upsert_pine_script(const PineScriptRecord& script);
  Result<void> delete_pine_script(std::string_view id);

  // Symbol notes.
  Result<std::optional<SymbolNoteRecord>> get_symbol_note(std::string_view symbol);
  Result<void> save_symbol_note(const SymbolNoteRecord& note);

  // Positions, most recently updated first.
  Result<std::vector<PositionRecord>> list_positions();
  Result<void> upsert_position(const PositionRecord& position);
  Result<void> delete_position(std::string_view symbol);

  struct Impl;

private:
  Storage();
  std::unique_ptr<Impl> impl_;
  friend struct StorageAccess;
};

}  // namespace quorvel
