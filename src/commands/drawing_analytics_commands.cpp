/*
 * Answers two asynchronous chart commands with the same flow. Each coroutine reads its arguments,
 * loads the cached series, hands a job to the blocking pool and, once resumed, writes the job's
 * result as JSON. The series is held through a shared pointer, so coroutine and job work on the
 * same bars. A failed load or a failed job becomes an error reply, while a missing or empty series
 * is answered with an empty array.
 */
#include "commands/drawing_analytics_commands.hpp"

#include <fmt/format.h>

#include "commands/blocking_job.hpp"
#include "commands/drawing_analytics_request_json.hpp"
#include "commands/replay_cut.hpp"
#include "drawing_analytics/drawing_analytics_json.hpp"
#include "drawing_analytics/heikin_ashi.hpp"
#include "market/market_json.hpp"
#include "market_data/load_cached_history.hpp"

namespace quorvel {
namespace {

constexpr std::size_t kAnswerReserve = 128;

boost::asio::awaitable<Reply> compute_drawing_analytics(App& app, CommandArgs args) {
  const auto thscode = args.text("thscode");
  const auto timeframe = args.text("timeframe");
  const auto adjust = args.text("adjust");
  auto requests = args.required(
      "requests", [](const decode::Json& v) { return decode::as_list(v, decode_drawing_analytics_request); });
  const auto cutoff = read_cutoff_index(args);
  // Checked before the load, so an empty request list gets [] even when the series could not have
  // been read.
  if (requests.empty()) co_return reply_json("[]");

  auto candles = load_cached_history(app.state, thscode, timeframe, adjust);
  if (!candles) co_return reply_error(candles.error());
  // A null pointer and an empty series are both answered here, which lets the blocking function
  // dereference the pointer without a check of its own.
  if (!*candles || (*candles)->empty()) co_return reply_json("[]");

  // Named before the co_await: see Runtime::run_blocking.
  auto job = [series = *candles, requests = std::move(requests), cutoff] {
    return compute_drawing_analytics_blocking(series, requests, cutoff);
  };
  auto results = co_await run_blocking_job(app.runtime, "compute_drawing_analytics_blocking", std::move(job));
  // The result carries whatever error the job ended with; it is reported as a reply, with the
  // cause appended to the text.
  if (!results) co_return reply_error(fmt::format("画线数值计算线程异常: {}", results.error()));
  json::JsonWriter w(kAnswerReserve);
  write_drawing_analytics_results(w, *results);
  co_return reply_json(std::move(w).str());
}

boost::asio::awaitable<Reply> transform_candles(App& app, CommandArgs args) {
  const auto thscode = args.text("thscode");
  const auto timeframe = args.text("timeframe");
  const auto adjust = args.text("adjust");
  auto style = args.text("style");
  const auto cutoff = read_cutoff_index(args);

  auto candles = load_cached_history(app.state, thscode, timeframe, adjust);
  if (!candles) co_return reply_error(candles.error());
  if (!*candles || (*candles)->empty()) co_return reply_json("[]");

  // The captured shared pointer keeps the bars alive while a pool thread reads them. The style is
  // moved in because the coroutine has no further use for it.
  auto job = [series = *candles, style = std::move(style), cutoff] {
    return transform_candles_blocking(series, style, cutoff);
  };
  auto transformed = co_await run_blocking_job(app.runtime, "transform_candles_blocking", std::move(job));
  if (!transformed) co_return reply_error(fmt::format("异构 K 线转换线程异常: {}", transformed.error()));
  json::JsonWriter w(kAnswerReserve);
  write_candles(w, *transformed);
  co_return reply_json(std::move(w).str());
}

}  // namespace

// The pointer must not be null. The cut is applied before the analytics run, so no request sees a
// bar beyond the replay position.
std::vector<DrawingAnalyticsResult> compute_drawing_analytics_blocking(
    const SharedCandles& candles, const std::vector<DrawingAnalyticsRequest>& requests,
    std::optional<std::uint64_t> cutoff) {
  return run_drawing_analytics(replay_cut(*candles, cutoff), requests);
}

CandleList transform_candles_blocking(const SharedCandles& candles, const std::string& style,
                                      std::optional<std::uint64_t> cutoff) {
  // The candles must outlive this value's use: both branches build a new list from it, and the
  // cached series stays unmodified.
  const auto kept = replay_cut(*candles, cutoff);
  if (style == "heikin_ashi") return heikin_ashi_candles(kept);
  return CandleList(kept.begin(), kept.end());
}

void register_drawing_analytics_commands(Dispatcher& d) {
  d.add_async("compute_drawing_analytics", compute_drawing_analytics);
  d.add_async("transform_candles", transform_candles);
}

}  // namespace quorvel
