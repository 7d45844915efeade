#include "indicators/param_bounds.hpp"

#include <algorithm>

namespace quorvel::indicators {
namespace {

constexpr ParamBounds kBounds[] = {
    {"period", 1.0, 500.0, true},    {"p1", 1.0, 500.0, true},
    {"p2", 1.0, 500.0, true},        {"p3", 1.0, 500.0, true},
    {"p4", 1.0, 500.0, true},        {"window", 2.0, 500.0, true},
    {"offset", 0.0, 1.0, false},     {"sigma", 0.5, 50.0, false},
    {"mult", 0.1, 20.0, false},      {"step", 0.005, 0.5, false},
    {"max", 0.05, 1.0, false},       {"tenkan", 1.0, 200.0, true},
    {"kijun", 1.0, 200.0, true},     {"senkouB", 1.0, 300.0, true},
    {"lookback", 5.0, 1000.0, true}, {"deviation", 0.5, 50.0, false},
    {"bars", 1.0, 500.0, true},      {"fast", 1.0, 200.0, true},
    {"slow", 1.0, 300.0, true},      {"signal", 1.0, 200.0, true},
    {"n", 1.0, 200.0, true},         {"m1", 1.0, 100.0, true},
    {"m2", 1.0, 100.0, true},        {"k", 1.0, 200.0, true},
    {"d", 1.0, 100.0, true},         {"smooth", 1.0, 100.0, true},
    {"rsiPeriod", 1.0, 200.0, true}, {"stochPeriod", 1.0, 200.0, true},
    {"percent", 0.5, 50.0, false},   {"bbLen", 2.0, 200.0, true},
    {"kcLen", 2.0, 200.0, true},     {"ma", 1.0, 200.0, true},
    {"rowSize", 8.0, 200.0, true},   {"vaPercent", 10.0, 100.0, true},
    {"widthPct", 10.0, 95.0, true},  {"placement", 0.0, 1.0, true},
    {"volMode", 0.0, 2.0, true},     {"sessionMode", 0.0, 5.0, true},
    {"extendPoc", 0.0, 1.0, true},   {"extendNakedPoc", 0.0, 1.0, true},
    {"showVaLines", 0.0, 1.0, true},
};

const ParamBounds* bounds_of(std::string_view key) {
  for (const auto& b : kBounds)
    if (b.key == key) return &b;
  return nullptr;
}

bool outside(std::string_view key, double value) {
  const ParamBounds* b = bounds_of(key);
  return b != nullptr && (value < b->min || value > b->max);
}

}  // namespace

std::span<const ParamBounds> param_bounds() { return kBounds; }

bool within_bounds(const IndicatorParams& params) {
  return std::none_of(params.begin(), params.end(), [](const auto& kv) { return outside(kv.first, kv.second); });
}

void clamp_to_bounds(IndicatorParams& params) {
  for (auto& [key, value] : params)
    if (const ParamBounds* b = bounds_of(key); b != nullptr && outside(key, value))
      value = std::clamp(value, b->min, b->max);
}

}  // namespace quorvel::indicators
