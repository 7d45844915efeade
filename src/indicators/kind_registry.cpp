/*
 * Ties the name of an indicator kind to the function that computes and draws it. One constant
 * table feeds both the full listing and the lookup by name, so a kind added as a row shows up in
 * both. The table is constexpr, so it is ready before any start-up code runs and nothing changes
 * it later.
 */
#include "indicators/kind_registry.hpp"

#include "indicators/bands_channels.hpp"
#include "indicators/histogram_oscillators.hpp"
#include "indicators/line_oscillators.hpp"
#include "indicators/ma_overlays.hpp"
#include "indicators/squeeze_volatility.hpp"
#include "indicators/structure_overlays.hpp"
#include "indicators/volume_trend.hpp"

namespace quorvel::indicators {
namespace {

constexpr KindEntry kKinds[] = {
    // moving-average overlays
    {"MA", ma_kind},
    {"EMA", ema_kind},
    {"WMA", wma_kind},
    {"HMA", hma_kind},
    {"SMMA", smma_kind},
    {"DEMA", dema_kind},
    {"TEMA", tema_kind},
    {"ALMA", alma_kind},
    {"KAMA", kama_kind},
    {"VWMA", vwma_kind},
    {"VWAP", vwap_kind},
    // bands, channels, statistics
    {"BOLL", boll_kind},
    {"KC", kc_kind},
    {"DC", dc_kind},
    {"ENVELOPE", envelope_kind},
    {"BBW", bbw_kind},
    {"BBP", bbp_kind},
    {"STDDEV", stddev_kind},
    {"LINREG", linreg_kind},
    // line oscillators
    {"RSI", rsi_kind},
    {"STOCH", stoch_kind},
    {"STOCH_RSI", stoch_rsi_kind},
    {"KDJ", kdj_kind},
    {"WILLR", willr_kind},
    {"CCI", cci_kind},
    {"MOM", mom_kind},
    {"ROC", roc_kind},
    {"BIAS", bias_kind},
    {"PSY", psy_kind},
    {"UO", uo_kind},
    {"TRIX", trix_kind},
    // histogram oscillators
    {"MACD", macd_kind},
    {"PPO", ppo_kind},
    {"AO", ao_kind},
    // volume and trend strength
    {"VOL", vol_kind},
    {"VOL_24H", vol_24h_kind},
    {"OBV", obv_kind},
    {"AD", ad_kind},
    {"CMF", cmf_kind},
    {"MFI", mfi_kind},
    {"VR", vr_kind},
    {"ADX", adx_kind},
    {"AROON", aroon_kind},
    {"ATR", atr_kind},
    {"CHOP", chop_kind},
    // squeeze and volatility
    {"SQZMOM", sqzmom_kind},
    {"VIX_FIX", vix_fix_kind},
    // trend-following and structure overlays
    {"SAR", sar_kind},
    {"SUPERTREND", supertrend_kind},
    {"ICHIMOKU", ichimoku_kind},
    {"PIVOT", pivot_kind},
    {"ZIGZAG", zigzag_kind},
    {"AUTO_FIB", auto_fib_kind},
    {"AUTO_TREND", auto_trend_kind},
};
// Adding or removing a row means changing this number too. It checks the count only: a repeated
// name would compile, and find_kind would return the first row's branch.
static_assert(std::size(kKinds) == 54);

}  // namespace

// The span views the static table, so it stays valid for the whole run.
std::span<const KindEntry> indicator_kinds() { return kKinds; }

// Scans the rows in order and compares whole names: "STOCH" never matches "STOCH_RSI", and "rsi"
// gives nullptr.
KindBranch find_kind(std::string_view name) {
  for (const KindEntry& k : kKinds)
    if (k.name == name) return k.branch;
  return nullptr;
}

}  // namespace quorvel::indicators
