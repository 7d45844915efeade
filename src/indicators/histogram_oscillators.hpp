#pragma once
// Oscillators drawn as coloured histograms: MACD, PPO, AO.

#include "indicators/kind_input.hpp"

namespace quorvel::indicators {

struct MacdLines {
  Values dif, dea, hist;  // hist = (dif - dea) * 2
};
struct PpoLines {
  Values ppo, signal, hist;
};

MacdLines macd_lines(ValuesView closes, Period fast, Period slow, Period signal);
PpoLines ppo_lines(ValuesView closes, Period fast, Period slow, Period signal);
Values ao_values(const PriceColumns& bars, Period fast, Period slow);

SeriesList macd_kind(const KindInput& in);
SeriesList ppo_kind(const KindInput& in);
SeriesList ao_kind(const KindInput& in);

}  // namespace quorvel::indicators
