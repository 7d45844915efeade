#pragma once
// End-of-day quotes from TickFlow's batch bars: the quote router's fallback.

#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "market/quote_snapshot.hpp"
#include "providers/tickflow/tickflow_client.hpp"
#include "util/result.hpp"

namespace quorvel {

inline constexpr std::size_t kBatchCloseChunk = 60;

// Two daily bars per code, asked for in chunks of at most 60 codes, one chunk after the
// other; the quote is the last bar against the close before it (or its own open). A code
// the answer lacks, or whose bars are all unusable, gets no quote. A failing chunk fails
// the whole call (earlier chunks' quotes are dropped); an empty list sends nothing.
boost::asio::awaitable<Result<std::vector<QuoteSnapshot>>> fetch_tickflow_batch_close(const TickFlowClient& client,
                                                                                      std::vector<std::string> codes);

}  // namespace quorvel
