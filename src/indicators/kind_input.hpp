#pragma once
// What every indicator kind's branch receives.

#include <span>
#include <string_view>
#include <vector>

#include "indicators/indicator_types.hpp"
#include "indicators/price_columns.hpp"
#include "market/candle.hpp"

namespace quorvel::indicators {

struct KindInput {
  std::span<const Candle> bars;  // never empty
  const PriceColumns& cols;      // the bars' columns
  const IndicatorParams& params;
  std::string_view up_color;
  std::string_view down_color;
};

using SeriesList = std::vector<IndicatorSeries>;
using KindBranch = SeriesList (*)(const KindInput&);

}  // namespace quorvel::indicators
