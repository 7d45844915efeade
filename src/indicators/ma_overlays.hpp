#pragma once
// Moving-average overlays: MA, EMA, WMA, HMA, SMMA, DEMA, TEMA, ALMA, KAMA, VWMA, VWAP.

#include "indicators/kind_input.hpp"

namespace quorvel::indicators {

// Value arrays, with the periods already bounded as the kinds bound them.
Values hma_values(ValuesView closes, Period p);
// dema_combine(e, ema(e, n)) and tema_combine(e, e2, ema(e2, n)) with e = ema(closes, n)
// and e2 = ema(e, n), the averages a bar at a time.
Values dema_values(ValuesView closes, Period n);
Values tema_values(ValuesView closes, Period n);
Values alma_values(ValuesView closes, Period w, double offset, double sigma);
Values kama_values(ValuesView closes, Period n, Period fast, Period slow);
Values vwma_values(const PriceColumns& bars, Period n);
Values vwap_values(const PriceColumns& bars);

SeriesList ma_kind(const KindInput& in);
SeriesList ema_kind(const KindInput& in);
SeriesList wma_kind(const KindInput& in);
SeriesList hma_kind(const KindInput& in);
SeriesList smma_kind(const KindInput& in);
SeriesList dema_kind(const KindInput& in);
SeriesList tema_kind(const KindInput& in);
SeriesList alma_kind(const KindInput& in);
SeriesList kama_kind(const KindInput& in);
SeriesList vwma_kind(const KindInput& in);
SeriesList vwap_kind(const KindInput& in);

}  // namespace quorvel::indicators
