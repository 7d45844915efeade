#pragma once
// The quote a series of bars makes: its last bar against the close before it.

#include <string>

#include "market/candle.hpp"
#include "market/quote_snapshot.hpp"

namespace quorvel {

enum class QuoteRounding {
  AsIs,   // the change and its ratio as computed
  Cents,  // the change to cents, its ratio (in percent) to two decimals
};

// The last bar's prices, volume and date, its change against the previous bar's close (its
// own open when it is the only bar) and the change in percent of that close (0 when the
// close is zero). `bars` is not empty.
QuoteSnapshot quote_from_bars(const std::string& code, const CandleList& bars, QuoteRounding rounding);

}  // namespace quorvel
