/*
 * Computes oscillator values, one per bar, and wraps them as coloured lines. The *_kind branches
 * read the parameters and pass the bars' columns to the calculations, which know nothing of labels
 * or colours. Bars without a value hold NaN, so an index means the same bar in every line.
 */
#pragma once
// Oscillators drawn as lines: RSI, STOCH, STOCH_RSI, KDJ, WILLR, CCI, MOM, ROC, BIAS, PSY,
// UO, TRIX.

#include "indicators/kind_input.hpp"

namespace quorvel::indicators {

struct TwoLines {
  Values first, second;
};
struct ThreeLines {
  Values first, second, third;
};

TwoLines stoch_lines(const PriceColumns& bars, Period k, Period smooth, Period d);  // %K, %D
TwoLines stoch_rsi_lines(ValuesView closes, Period rsi_period, Period stoch_period, Period k,
                         Period d);                                              // K, D
// K and D start from 50: with m1 = m2 = 3 and a first position of 80, K = 60, D = 53.33 and J =
// 73.33.
ThreeLines kdj_lines(const PriceColumns& bars, Period n, double m1, double m2);  // K, D, J
Values willr_values(const PriceColumns& bars, Period n);
Values cci_values(const PriceColumns& bars, Period n);
Values mom_values(ValuesView closes, Period n);
Values roc_values(ValuesView closes, Period n);
TwoLines psy_lines(ValuesView closes, Period n, Period ma);  // PSY, PSYMA
// The periods may come in any order; weights 4, 2, 1 stay with p1, p2, p3.
Values uo_values(const PriceColumns& bars, Period p1, Period p2, Period p3);
Values trix_values(ValuesView closes, Period n);

SeriesList rsi_kind(const KindInput& in);
SeriesList stoch_kind(const KindInput& in);
SeriesList stoch_rsi_kind(const KindInput& in);
SeriesList kdj_kind(const KindInput& in);
SeriesList willr_kind(const KindInput& in);
SeriesList cci_kind(const KindInput& in);
SeriesList mom_kind(const KindInput& in);
SeriesList roc_kind(const KindInput& in);
SeriesList bias_kind(const KindInput& in);
SeriesList psy_kind(const KindInput& in);
SeriesList uo_kind(const KindInput& in);
SeriesList trix_kind(const KindInput& in);

}  // namespace quorvel::indicators
