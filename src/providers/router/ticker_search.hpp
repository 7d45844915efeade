#pragma once
// Instrument search: the built-in crypto and FX/metal tables, then the local catalogue,
// else the TickFlow exchange lists, then Yahoo (for Latin queries or when nothing was
// found), then Fuyao (only when nothing was found), then the built-in A-share list.
// Network hits are written to the local catalogue under "ONLINE".

#include <cstddef>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "providers/ticker_info.hpp"
#include "util/result.hpp"

namespace quorvel {

struct AppState;
struct TickFlowClient;

inline constexpr std::size_t SEARCH_STORE_LIMIT = 40;
inline constexpr std::size_t SEARCH_TICKFLOW_LIMIT = 40;
inline constexpr const char* SEARCH_ONLINE_GROUP = "ONLINE";
inline constexpr const char* FUYAO_TICKER_SEARCH_PATH = "/api/meta/tickers/search";

// The only error: the stored Fuyao key cannot be read when it is needed.
boost::asio::awaitable<Result<std::vector<TickerInfo>>> route_search_tickers(AppState& state, std::string query);

// Searches the exchange lists held by the client, loading missing or stale ones first
// (one loader at a time; a list is downloaded once when two searches need it). Without a
// US list the fallback US rows stand in. Fails when no list is held at all.
boost::asio::awaitable<Result<std::vector<TickerInfo>>> search_tickflow_catalogue(TickFlowClient& client,
                                                                                  std::string query,
                                                                                  std::size_t limit);

}  // namespace quorvel
