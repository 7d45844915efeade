#pragma once
// The latest quote of each of a list of codes. Codes are grouped (crypto, FX and metals,
// A-share, other); each group's sources are asked in a fixed order under provider health,
// one stage after the other, each only for the codes no earlier stage answered.
//
// `live_codes` holds the codes a real-time source answered (Binance, OKX, Sina, Fuyao,
// Tencent, Yahoo). Quotes made from TickFlow's end-of-day bars and demo quotes are in
// `quotes` but never in `live_codes`; so a caller that must act only on real-time prices
// (the monitor's alerts and live bars) tests `live_codes`. The quote cache keeps the
// real-time and the end-of-day quotes, never a demo one.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "market/quote_snapshot.hpp"
#include "market/routed_snapshots.hpp"
#include "providers/fuyao/fuyao_get.hpp"
#include "state/inflight_quote_routings.hpp"
#include "util/result.hpp"

namespace quorvel {

struct AppState;

inline constexpr const char* FUYAO_STOCK_SNAPSHOT_PATH = "/api/a-share/prices/snapshot";
inline constexpr const char* FUYAO_FUND_SNAPSHOT_PATH = "/api/fund/market/snapshot";

// `full_fallback`: Hong Kong, US and other codes left unanswered go on to TickFlow's
// end-of-day quotes and then demo quotes (A-share codes always end with a quote). The
// only error is a failed read of the stored Fuyao key. Codes are matched exactly: pass
// canonical codes ("600519.SH"), as the commands do.
// A routing not back within `limit` (the quote deadline unless given) answers the cached
// quotes of its codes, none counted as live; it goes on and caches what it gets. A call
// for the same codes while it runs waits on it rather than routing them again.
boost::asio::awaitable<Result<QuoteRouting>> route_quotes(AppState& state, std::vector<std::string> codes,
                                                          bool full_fallback,
                                                          std::optional<std::chrono::milliseconds> limit = {});

// The same, shaped for the market monitor's quote seam.
boost::asio::awaitable<Result<RoutedSnapshots>> route_snapshots(AppState& state, std::vector<std::string> codes,
                                                                bool full_fallback);

std::vector<QuoteSnapshot> convert_fuyao_snapshots(const ItemsContainer<RawSnapshot>& container);

// A quote of `code` stored at most ROUTER_SNAPSHOT_MAX_AGE ago, else one fresh routing of
// that code alone; nothing when only a demo quote (or none) came back. Never fails.
boost::asio::awaitable<std::optional<QuoteSnapshot>> live_snapshot_for_code(
    AppState& state, std::string code, std::optional<std::chrono::milliseconds> limit = {});

}  // namespace quorvel
