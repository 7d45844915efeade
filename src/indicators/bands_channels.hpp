#pragma once
// Bands, channels and statistics of the close: BOLL, KC, DC, ENVELOPE, STDDEV, BBW, BBP,
// LINREG.

#include "indicators/kind_input.hpp"

namespace quorvel::indicators {

struct BandLines {
  Values upper, middle, lower;
};

BandLines bollinger_bands(ValuesView closes, Period n, double mult);
BandLines keltner_channels(const PriceColumns& bars, Period n, double mult);
BandLines donchian_channels(const PriceColumns& bars, Period n);

SeriesList boll_kind(const KindInput& in);
SeriesList kc_kind(const KindInput& in);
SeriesList dc_kind(const KindInput& in);
SeriesList envelope_kind(const KindInput& in);
SeriesList stddev_kind(const KindInput& in);
SeriesList bbw_kind(const KindInput& in);
SeriesList bbp_kind(const KindInput& in);
SeriesList linreg_kind(const KindInput& in);

}  // namespace quorvel::indicators
