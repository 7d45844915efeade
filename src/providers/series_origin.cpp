#include "providers/series_origin.hpp"

namespace quorvel {

namespace {
// The deleter type marks the list's control block, which every copy of the handle shares.
struct DemoListDeleter {
  void operator()(const CandleList* p) const { delete p; }
};
}  // namespace

SharedCandles share_demo_candles(CandleList candles) {
  return SharedCandles(new CandleList(std::move(candles)), DemoListDeleter{});
}

SharedCandles share_candles(CandleList candles) {
  return std::make_shared<const CandleList>(std::move(candles));
}

SharedCandles share_candles_like(const SharedCandles& like, CandleList candles) {
  return is_demo_series(like) ? share_demo_candles(std::move(candles))
                              : share_candles(std::move(candles));
}

bool is_demo_series(const SharedCandles& candles) {
  return candles && std::get_deleter<DemoListDeleter>(candles) != nullptr;
}

std::string_view cached_series_source(const SharedCandles& candles) {
  return is_demo_series(candles) ? "demo" : "cache";
}

}  // namespace quorvel
