/*
 * Decodes one analytics request from JSON, leaving t2 and the bin count unset when they are
 * absent.
 */
#include "commands/drawing_analytics_request_json.hpp"

namespace quorvel {

DrawingAnalyticsRequest decode_drawing_analytics_request(const decode::Json& v) {
  // The numbers given to required and optional below are positions in this key list, so reordering
  // it means renumbering them.
  const decode::RecordReader r(v, "DrawingAnalyticsRequest", {"id", "kind", "t1", "t2", "numBins"});
  DrawingAnalyticsRequest out;
  out.id = decode::as_string(r.required(0));
  out.kind = decode::as_string(r.required(1));
  out.t1 = decode::as_i64(r.required(2));
  out.t2 = decode::as_optional(r.optional(3), decode::as_i64);
  out.num_bins = decode::as_optional(r.optional(4), [](const decode::Json& n) { return decode::as_u64(n, "usize"); });
  return out;
}

}  // namespace quorvel
