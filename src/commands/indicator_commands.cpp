#include "commands/indicator_commands.hpp"

#include "commands/blocking_job.hpp"

#include <fmt/format.h>

#include "commands/answer_format.hpp"
#include "commands/indicator_columns.hpp"
#include "commands/replay_cut.hpp"
#include "host/memory_release.hpp"
#include "indicators/indicator_answer.hpp"
#include "indicators/param_bounds.hpp"
#include "market_data/candle_decode.hpp"
#include "market_data/load_cached_history.hpp"
#include "market_data/state_caches.hpp"

namespace quorvel {

namespace ind = indicators;

std::string compute_indicators_blocking(const SharedCandles& candles,
                                        const std::vector<ind::IndicatorRequest>& requests, const std::string& up_color,
                                        const std::string& down_color, std::optional<std::uint64_t> cutoff) {
  return indicator_answer_kept_json(replay_cut(*candles, cutoff), requests, up_color, down_color);
}

ind::IndicatorRequest decode_indicator_request(const decode::Json& v) {
  const decode::RecordReader r(v, "IndicatorRequest", {"id", "kind", "pane", "params"});
  ind::IndicatorRequest req;
  req.id = decode::as_string(r.required(0));
  req.kind = decode::as_string(r.required(1));
  req.pane = decode::as_string(r.required(2));
  const decode::Json& params = r.required(3);
  if (!params.is_object()) decode::invalid_type(params, "a map");
  for (const auto& [name, value] : params.items()) req.params[name] = decode::as_f64(value);
  // A stored layout or a direct call may ask for more than the parameter dialog allows.
  ind::clamp_to_bounds(req.params);
  return req;
}

namespace {

boost::asio::awaitable<Reply> compute_indicators(App& app, CommandArgs args) {
  const std::string thscode = args.text("thscode");
  const std::string timeframe = args.text("timeframe");
  const std::string adjust = args.text("adjust");
  auto requests =
      args.required("requests", [](const decode::Json& v) { return decode::as_list(v, decode_indicator_request); });
  const std::string up = args.text("upColor");
  const std::string down = args.text("downColor");
  auto given = args.optional("candles", decode_candles);
  const auto cutoff = read_cutoff_index(args);
  // "columns": the same points in columns (indicator_columns.hpp).
  const bool columns = read_columns_format(args);
  // Only a series the back end already holds in memory, else null: lets the page ask
  // beside get_candles without making the series cache answer for the fetch.
  const bool cached_only = args.opt_bool("cachedOnly").value_or(false);
  // barTimes false: the columns without the bar times, for a caller that holds the bars.
  const bool bar_times = args.opt_bool("barTimes").value_or(true);

  SharedCandles candles;
  if (given && !given->empty()) {
    candles = std::make_shared<const CandleList>(std::move(*given));
  } else if (cached_only) {
    candles = get_candle_series_cache(app.state, thscode, timeframe, adjust);
    if (!candles || candles->empty()) co_return reply_json("null");
  } else {
    auto history = load_cached_history(app.state, thscode, timeframe, adjust);
    if (!history) co_return reply_error(history.error());
    candles = std::move(*history);
  }
  if (!candles || candles->empty() || requests.empty()) {
    co_return reply_json(columns ? indicator_answer_columns({}, {}, up, down) : "[]");
  }

  // A named job: g++ 12 mishandles a lambda temporary with captures inside co_await.
  auto job = [candles, requests = std::move(requests), up, down, cutoff, columns, bar_times] {
    if (columns)
      return indicator_answer_columns(replay_cut(*candles, cutoff), requests, up, down,
                                      bar_times ? TimesList::sent : TimesList::left_out);
    return compute_indicators_blocking(candles, requests, up, down, cutoff);
  };
  auto answer = co_await run_blocking_job(app.runtime, "compute_indicators", std::move(job));
  if (!answer) co_return reply_error(fmt::format("指标计算线程异常: {}", answer.error()));
  co_return reply_json(std::move(*answer));
}

}  // namespace

void register_indicator_commands(Dispatcher& d) {
  d.add_async("compute_indicators", compute_indicators);
  host::add_memory_release_hook(release_indicator_scratch);
}

}  // namespace quorvel
