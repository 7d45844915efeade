#pragma once
// The JSON forms in which stored records leave the back end: compact, keys in the
// records' declaration order, JSON values in their canonical form.

#include <optional>
#include <string>
#include <vector>

#include "json/json_writer.hpp"
#include "storage/records.hpp"

namespace quorvel {

void write_record(json::JsonWriter& w, const WatchlistItem& r);
void write_record(json::JsonWriter& w, const AlertRecord& r);
void write_record(json::JsonWriter& w, const DrawingRecord& r);
void write_record(json::JsonWriter& w, const LayoutRecord& r);
void write_record(json::JsonWriter& w, const PineScriptRecord& r);
void write_record(json::JsonWriter& w, const SymbolNoteRecord& r);
void write_record(json::JsonWriter& w, const PositionRecord& r);

template <class R>
std::string serialize_records(const std::vector<R>& records) {
  json::JsonWriter w;
  w.begin_array();
  for (const auto& r : records) write_record(w, r);
  w.end_array();
  return std::move(w).str();
}

// The record, or null.
template <class R>
std::string serialize_optional_record(const std::optional<R>& record) {
  json::JsonWriter w;
  if (record) write_record(w, *record);
  else w.null();
  return std::move(w).str();
}

}  // namespace quorvel
