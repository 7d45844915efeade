/*
 * Answers the chart's two candle requests: the series itself, and the bars older than a given
 * moment. Each handler reads its arguments, awaits the function that does the work, and turns the
 * result into an error reply or JSON.
 */
#include "commands/candle_commands.hpp"

#include "commands/answer_format.hpp"
#include "commands/candle_requests.hpp"
#include "commands/older_history.hpp"
#include "market/market_json.hpp"

namespace quorvel {

namespace {

boost::asio::awaitable<Reply> get_candles(App& app, CommandArgs args) {
  std::string thscode = args.text("thscode");
  std::string timeframe = args.text("timeframe");
  std::string adjust = args.text("adjust");
  const bool force = args.opt_bool("forceRefresh").value_or(false);
  // "columns": the candles as one list per key (serialize_candles_response_columns).
  const bool columns = read_columns_format(args);
  // Built on the first call and kept for good: request_candles holds the route by reference across
  // its suspensions, so it has to outlive them.
  static const CandleRouteFn route = default_candle_route();
  auto r = co_await request_candles(app, std::move(thscode), std::move(timeframe), std::move(adjust), force, route);
  if (!r) co_return reply_error(r.error());
  if (columns) co_return reply_json(serialize_candles_response_columns(r->response, r->candles()));
  // The candles are passed beside the response because an answer from memory leaves
  // response.candles empty and keeps its bars in the shared list.
  co_return reply_json(serialize_candles_response(r->response, r->candles()));
}

boost::asio::awaitable<Reply> load_more(App& app, CommandArgs args) {
  std::string thscode = args.text("thscode");
  std::string timeframe = args.text("timeframe");
  std::string adjust = args.text("adjust");
  const std::int64_t before = args.required("beforeMs", decode::as_i64);
  auto r = co_await load_more_candles(app.state, std::move(thscode), std::move(timeframe), std::move(adjust), before);
  if (!r) co_return reply_error(r.error());
  co_return reply_json(serialize_load_more_response(*r));
}

}  // namespace

void register_candle_commands(Dispatcher& d) {
  d.add_async("get_candles", get_candles);
  d.add_async("load_more_candles", load_more);
}

}  // namespace quorvel
