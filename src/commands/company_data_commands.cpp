/*
 * Answers the chart's event markers and the fundamental overview from the Fuyao service. Both
 * handlers read the stored key first and contact the service only if one is saved; without it they
 * still reply successfully, with an empty list or an explanatory note.
 */
#include "commands/company_data_commands.hpp"

#include "commands/chart_events.hpp"
#include "commands/fundamental_overview_json.hpp"
#include "commands/stored_api_key.hpp"
#include "market/market.hpp"
#include "providers/fuyao/fuyao_fundamentals.hpp"

namespace quorvel {

namespace {

constexpr const char* kNoKeyNote = "未配置同花顺扶摇 API Key，请在右上角设置中填写以加载财务与估值数据";

boost::asio::awaitable<Reply> get_chart_events(App& app, CommandArgs args) {
  const std::string thscode = args.text("thscode");
  // Two levels to tell apart: the outer result fails when the store cannot be read, while an empty
  // inner value means that no key is saved.
  auto key = read_fuyao_api_key(*app.state.storage);
  if (!key) co_return reply_error(key.error());
  // A code outside the Chinese market gets the same empty list as a missing key, before a request
  // is made.
  if (!key->has_value() || !is_cn_code(thscode)) co_return reply_json("[]");
  const auto data = co_await fetch_fuyao_chart_event_data(*app.state.fuyao_client, **key, thscode);
  co_return reply_json(serialize_chart_events(build_chart_events(data)));
}

boost::asio::awaitable<Reply> get_fundamental_overview(App& app, CommandArgs args) {
  const std::string thscode = args.text("thscode");
  auto key = read_fuyao_api_key(*app.state.storage);
  if (!key) co_return reply_error(key.error());
  if (!key->has_value()) {
    // Only the code and the note are filled in, so the page can show why the figures are absent.
    FundamentalOverview none;
    none.thscode = thscode;  // echoed exactly as sent
    none.note = kNoKeyNote;
    co_return reply_json(serialize_fundamental_overview(none));
  }
  const auto overview = co_await fetch_fuyao_fundamentals(*app.state.fuyao_client, **key, thscode);
  co_return reply_json(serialize_fundamental_overview(overview));
}

}  // namespace

void register_company_data_commands(Dispatcher& d) {
  d.add_async("get_chart_events", get_chart_events);
  d.add_async("get_fundamental_overview", get_fundamental_overview);
}

}  // namespace quorvel
