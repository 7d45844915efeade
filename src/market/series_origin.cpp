#include "market/series_origin.hpp"

#include <chrono>

namespace quorvel {

namespace {
// The deleter type marks the list's control block, which every copy of the handle shares.
struct DemoListDeleter {
  std::chrono::steady_clock::time_point made_at = std::chrono::steady_clock::now();
  void operator()(const CandleList* p) const { delete p; }
};
}  // namespace

SharedCandles share_demo_candles(CandleList candles) {
  return SharedCandles(new CandleList(std::move(candles)), DemoListDeleter{});
}

SharedCandles share_candles(CandleList candles) { return std::make_shared<const CandleList>(std::move(candles)); }

SharedCandles share_candles_like(const SharedCandles& like, CandleList candles) {
  // A copy of a demo list keeps the original's age.
  if (const auto* d = like ? std::get_deleter<DemoListDeleter>(like) : nullptr)
    return SharedCandles(new CandleList(std::move(candles)), DemoListDeleter{d->made_at});
  return share_candles(std::move(candles));
}

bool is_demo_series(const SharedCandles& candles) {
  return candles && std::get_deleter<DemoListDeleter>(candles) != nullptr;
}

std::optional<std::chrono::steady_clock::duration> demo_series_age(const SharedCandles& candles) {
  const auto* d = candles ? std::get_deleter<DemoListDeleter>(candles) : nullptr;
  if (d == nullptr) return std::nullopt;
  return std::chrono::steady_clock::now() - d->made_at;
}

std::string_view cached_series_source(const SharedCandles& candles) {
  return is_demo_series(candles) ? "demo" : "cache";
}

}  // namespace quorvel
