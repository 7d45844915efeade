#pragma once
// Instrument search: the built-in crypto and FX/metal tables, then the local catalogue,
// else the TickFlow exchange lists held in memory, then Yahoo (for Latin queries or when
// nothing was found), then Fuyao (only when nothing was found), then the built-in A-share
// list. A search never waits on a list download, and on Yahoo and Fuyao only briefly.
// Network hits are written to the local catalogue under "ONLINE".

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "market/ticker_info.hpp"
#include "util/result.hpp"

namespace quorvel {

struct AppState;
struct TickFlowClient;
class ProviderHealth;

inline constexpr std::size_t SEARCH_STORE_LIMIT = 40;
inline constexpr std::size_t SEARCH_TICKFLOW_LIMIT = 40;
inline constexpr const char* SEARCH_ONLINE_GROUP = "ONLINE";
inline constexpr const char* FUYAO_TICKER_SEARCH_PATH = "/api/meta/tickers/search";

// The only error: the stored Fuyao key cannot be read when it is needed.
boost::asio::awaitable<Result<std::vector<TickerInfo>>> route_search_tickers(AppState& state, std::string query);

// Starts one download of the missing or stale exchange lists in the background, unless
// none is needed, one is under way (the load lock is taken, never waited for), TickFlow
// search is cooling down, or the last load failed less than `retry` ago. True when started.
bool start_catalogue_load(TickFlowClient& client, ProviderHealth& health, boost::asio::any_io_executor ex,
                          std::chrono::milliseconds retry);

// The ranked matches in the exchange lists the client holds now. Without a US list (also
// before any list is held) the fallback US rows stand in.
std::vector<TickerInfo> search_loaded_catalogue(const TickFlowClient& client, std::string_view query,
                                                std::size_t limit);

}  // namespace quorvel
