#pragma once
// The user's records as the store keeps them. Field order is the order of the JSON
// keys, of the table columns and of the statement parameters.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace quorvel {

// JSON values held inside records. Objects keep their keys in ascending byte order.
using JsonValue = nlohmann::json;

struct WatchlistItem {
  std::string thscode;
  std::string ticker;
  std::string name;
  std::string exchange;
  std::string asset_type;

  bool operator==(const WatchlistItem&) const = default;
};

struct AlertRecord {
  std::string id;
  std::string symbol;
  std::string name;
  std::string condition;  // price_above, price_below, pct_above, pct_below
  double threshold = 0;
  std::string note;
  bool enabled = true;
  std::optional<std::int64_t> triggered_at;  // Unix ms of the last firing
  std::int64_t created_at = 0;

  bool operator==(const AlertRecord&) const = default;
};

struct DrawingRecord {
  std::string id;
  std::string symbol;
  std::string layout_id;
  std::string tool_type;
  JsonValue points;
  JsonValue style;
  bool locked = false;
  bool visible = true;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;

  bool operator==(const DrawingRecord&) const = default;
};

struct LayoutRecord {
  std::string id;
  std::string name;
  JsonValue config;
  std::int64_t updated_at = 0;

  bool operator==(const LayoutRecord&) const = default;
};

struct PineScriptRecord {
  std::string id;
  std::string name;
  std::string source;
  bool enabled = true;
  JsonValue params;
  std::int64_t updated_at = 0;

  bool operator==(const PineScriptRecord&) const = default;
};

struct SymbolNoteRecord {
  std::string symbol;
  std::string content;
  std::int64_t updated_at = 0;

  bool operator==(const SymbolNoteRecord&) const = default;
};

struct PositionRecord {
  std::string symbol;
  double cost_price = 0;
  double quantity = 0;
  std::string note;
  std::int64_t updated_at = 0;

  bool operator==(const PositionRecord&) const = default;
};

}  // namespace quorvel
