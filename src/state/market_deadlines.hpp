#pragma once
// How long a user-facing market call may wait on the network before it answers from what
// it has. Kept in the application state so tests can make them short.

#include <chrono>

namespace quorvel {

struct MarketDeadlines {
  using ms = std::chrono::milliseconds;
  // get_candles with nothing stored: live bars when a source answered by then, else the
  // demo series (the fetch goes on and replaces it through "candles-updated").
  ms first_answer{2000};
  // One quote routing (get_snapshots, the monitor's poll, a chart's live quote).
  ms quotes{2000};
  // A silent first quote source holds its group this long before the next one is asked too.
  ms quote_hedge{900};
  // The whole daily provider chain of one request or refresh.
  ms chain{15000};
  // The network step of a search (Yahoo, Fuyao); their hits still reach the catalogue.
  ms search_online{250};
  // A demo series in memory is answered again for this long; then the sources are tried.
  ms demo_retry{30000};
  // The shortest spacing of two catalogue downloads that both failed.
  ms catalog_retry{60000};
};

}  // namespace quorvel
