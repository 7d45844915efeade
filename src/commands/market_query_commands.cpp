/*
 * Forwards ticker searches and quote requests to the market data router and serializes what comes
 * back. Quote codes are normalized and deduplicated first, so the router gets each code once.
 * Router errors become error replies.
 */
#include "commands/market_query_commands.hpp"

#include <unordered_set>

#include "market/market.hpp"
#include "market/market_json.hpp"
#include "market_data/router/quote_router.hpp"
#include "market_data/router/ticker_search.hpp"

namespace quorvel {

namespace {

boost::asio::awaitable<Reply> search_tickers(App& app, CommandArgs args) {
  std::string query = args.text("query");
  auto r = co_await route_search_tickers(app.state, std::move(query));
  if (!r) co_return reply_error(r.error());
  co_return reply_json(serialize_ticker_infos(*r));
}

boost::asio::awaitable<Reply> get_snapshots(App& app, CommandArgs args) {
  auto codes = canonical_codes(args.required("thscodes", decode::as_string_list));
  // Also reached when the list held nothing but blank codes; the router is not called then.
  if (codes.empty()) co_return reply_json("[]");
  auto r = co_await route_snapshots(app.state, std::move(codes), true);
  if (!r) co_return reply_error(r.error());
  co_return reply_json(serialize_snapshots(r->quotes));
}

}  // namespace

std::vector<std::string> canonical_codes(const std::vector<std::string>& codes) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const auto& c : codes) {
    std::string code = normalize_code(c);
    // insert copies the code into the set, so its text is still there for the move below. For "
    // 000001.sz", "600519.SH", "000001.SZ" the third insert fails, leaving two codes in their
    // original order.
    if (code.empty() || !seen.insert(code).second) continue;
    out.push_back(std::move(code));
  }
  return out;
}

void register_market_query_commands(Dispatcher& d) {
  d.add_async("search_tickers", search_tickers);
  d.add_async("get_snapshots", get_snapshots);
}

}  // namespace quorvel
