#pragma once
// Volume and trend-strength indicators: VOL, VOL_24H, OBV, AD, CMF, MFI, VR, ADX, AROON,
// ATR, CHOP.

#include "indicators/kind_input.hpp"

namespace quorvel::indicators {

// One point per bar: the volume exactly as stored, coloured up + "99" when close >= open,
// else down + "99".
IndicatorSeries volume_histogram_points(std::span<const Candle> candles, std::string_view up_color,
                                        std::string_view down_color);

struct AdxLines {
  Values adx, plus_di, minus_di;
};
struct AroonLines {
  Values up, down;
};
struct VrLines {
  Values vr, mavr;
};

Values rolling_volume(const PriceColumns& bars, Period n);
Values obv_values(const PriceColumns& bars);
Values ad_values(const PriceColumns& bars);
Values cmf_values(const PriceColumns& bars, Period n);
Values mfi_values(const PriceColumns& bars, Period n);
VrLines vr_lines(const PriceColumns& bars, Period n, Period ma);
AdxLines adx_lines(const PriceColumns& bars, Period n);
AroonLines aroon_lines(const PriceColumns& bars, Period n);
Values chop_values(const PriceColumns& bars, Period n);  // n >= 2

SeriesList vol_kind(const KindInput& in);
SeriesList vol_24h_kind(const KindInput& in);
SeriesList obv_kind(const KindInput& in);
SeriesList ad_kind(const KindInput& in);
SeriesList cmf_kind(const KindInput& in);
SeriesList mfi_kind(const KindInput& in);
SeriesList vr_kind(const KindInput& in);
SeriesList adx_kind(const KindInput& in);
SeriesList aroon_kind(const KindInput& in);
SeriesList atr_kind(const KindInput& in);
SeriesList chop_kind(const KindInput& in);

}  // namespace quorvel::indicators
