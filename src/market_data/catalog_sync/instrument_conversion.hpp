#pragma once
// How a TickFlow instrument row becomes a catalogue TickerInfo (the start-up
// synchronisation and ticker search convert their downloaded lists alike).

#include <string>
#include <string_view>

#include "market/ticker_info.hpp"
#include "providers/tickflow/tickflow_records.hpp"

namespace quorvel {

// The exchange code a row stands for: its own exchange when not empty, else the group it
// was listed under. US trading venues (NASDAQ, NYSE, AMEX, NYSE ARCA, ...) and any other
// venue of the US list are the code "US".
std::string catalog_exchange_code(std::string_view row_exchange, std::string_view group);

// thscode = symbol, ticker = code, name as sent; exchange label, asset type and currency
// ("HKD" for HK, "USD" for US, else "CNY") from the exchange code. Nothing is trimmed.
TickerInfo ticker_info_from_instrument(const RawInstrument& row, std::string_view group);

// "SSE", "SZSE", "BSE", "HKEX", "US" for SH, SZ, BJ, HK, US (exact match), else "OTHER".
std::string market_exchange_label(std::string_view code);

// "etf", "index", "bond" by the type text (ASCII case ignored; "cb" counts as bond), else
// "hk-stock", "us-stock" or "a-share" by the exchange code.
std::string catalog_asset_type(std::string_view exchange_code, std::string_view type);

}  // namespace quorvel
