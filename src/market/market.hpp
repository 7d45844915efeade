#pragma once

#include <cstdint>
// Instrument codes ("300750.SZ", "AAPL.US", "BTCUSDT.CRYPTO") and their markets. Every
// test looks at the code trimmed and upper-cased; the code itself is carried unchanged.

#include <string>
#include <string_view>

namespace quorvel {

enum class Market { Cn, Hk, Us, Crypto, Fx, Metal, Other };

// "cn", "hk", "us", "crypto", "fx", "metal", "unknown": the provider-health scopes.
std::string_view market_scope_name(Market m);

// The code trimmed of white space and upper-cased.
std::string normalize_code(std::string_view code);

Market classify_market(std::string_view code);

// US Eastern time's offset from UTC at an instant (-4 h in daylight time, from the second
// Sunday of March to the first Sunday of November, 02:00 local; else -5 h).
std::int64_t us_eastern_offset_secs(std::int64_t unix_secs);
bool is_crypto_code(std::string_view code);
bool is_fx_code(std::string_view code);
bool is_fx_or_metal_code(std::string_view code);
bool is_cn_code(std::string_view code);
// A-share fund, ETF or LOF: "*.OF", "5*.SH"/"5*.SSE", "15*|16*|18*.SZ"/".SZSE".
bool is_fund_code(std::string_view code);

}  // namespace quorvel
