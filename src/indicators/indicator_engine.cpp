/*
 * Looks each request's kind up in the registry and calls the branch found, over price columns
 * built once per run and shared by its requests.
 */
#include "indicators/indicator_engine.hpp"

#include "indicators/kind_registry.hpp"

namespace quorvel::indicators {

std::vector<IndicatorResult> run_indicator_requests(std::span<const Candle> candles,
                                                    std::span<const IndicatorRequest> requests,
                                                    std::string_view up_color, std::string_view down_color) {
  std::vector<IndicatorResult> out;
  // Returning here also keeps compute_indicator's rule that the candles are not empty.
  if (candles.empty()) return out;
  const PriceColumns cols(candles);
  out.reserve(requests.size());
  for (const IndicatorRequest& r : requests)
    out.push_back(IndicatorResult{r.id, r.kind, r.pane, compute_indicator(candles, cols, r, up_color, down_color)});
  return out;
}

SeriesList compute_indicator(std::span<const Candle> candles, const PriceColumns& cols, const IndicatorRequest& request,
                             std::string_view up_color, std::string_view down_color) {
  const KindBranch branch = find_kind(request.kind);
  // The caller still pushes a result with the request's id and no series, so results[i] keeps
  // answering requests[i].
  if (branch == nullptr) return {};
  return branch(KindInput{candles, cols, request.params, up_color, down_color});
}

}  // namespace quorvel::indicators
