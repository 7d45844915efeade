/*
 * Sorts the requested codes into crypto, forex and metals, A-shares and the rest, and asks each
 * group's sources in turn, handing only the still unanswered codes to the next source. A routing
 * object collects the quotes and notes which codes were answered live and which with closing
 * prices; demo quotes carry neither mark, and this is how later steps tell them apart. Identical
 * requests share one running task. Callers wait for it under a limit and fall back to the snapshot
 * cache when it is late, while the task goes on and fills that cache.
 */
#include "market_data/router/quote_router.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unordered_set>

#include "async/bounded_wait.hpp"
#include "market/demo_market_data.hpp"
#include "market/market.hpp"
#include "market/provider_error.hpp"
#include "market_data/state_caches.hpp"
#include "providers/tickflow/batch_close.hpp"
#include "state/app_state.hpp"
#include "state/snapshot_cache.hpp"
#include "util/text.hpp"

namespace quorvel {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;
using Codes = std::vector<std::string>;
using Quotes = std::vector<QuoteSnapshot>;

namespace {

void log_line(const char* prefix, const std::string& text) { std::fprintf(stderr, "%s%s\n", prefix, text.c_str()); }

// One routing in progress.
struct Routing {
  AppState& state;
  // Filled stage by stage and moved out once at the end. A code in neither live_codes nor
  // end_of_day_codes has no real quote, even if `quotes` holds an entry for it.
  QuoteRouting out;

  // Appends the quotes of a successful stage and drops the codes they answer.
  void take(Quotes quotes, Codes& pending, bool end_of_day = false) {
    std::unordered_set<std::string> answered;
    for (auto& q : quotes) {
      // The code must be copied into both sets before the quote is moved away below. With A, B and
      // C pending and quotes for A and C, only B stays pending for the next stage.
      answered.insert(q.thscode);
      (end_of_day ? out.end_of_day_codes : out.routed.live_codes).insert(q.thscode);
      out.routed.quotes.push_back(std::move(q));
    }
    std::erase_if(pending, [&](const std::string& c) { return answered.count(c) != 0; });
  }
  // The codes enter neither set, so these quotes can be shown but are not taken for real ones.
  // Pending is emptied, which makes this the last step of a group.
  void take_demo(Codes& pending) {
    for (auto& q : demo_snapshots(pending)) out.routed.quotes.push_back(std::move(q));
    pending.clear();
  }
  // A failed gated stage: the three counted kinds go to health under provider:scope.
  void failed(const char* provider, const char* scope, const std::string& text) {
    if (counts_against_health(classify_provider_error(text).kind))
      state.provider_health.record_failure(provider, scope, text);
  }
  bool available(const char* provider, std::optional<std::string_view> scope) const {
    return state.provider_health.is_available(provider, scope);
  }

  // A live stage: asks `fetch` for the pending codes; the failure text when it failed.
  template <class Fetch>
  asio::awaitable<std::optional<std::string>> stage(const char* provider, const char* scope, Codes& pending,
                                                    const Fetch& fetch, bool end_of_day = false) {
    const auto started = Clock::now();
    Result<Quotes> r = co_await fetch(pending);
    if (!r) {
      failed(provider, scope, r.error());
      co_return r.error();
    }
    // An answer without quotes is still booked as a success here; its codes simply stay pending
    // for the next source.
    state.provider_health.record_success(provider, scope, elapsed_ms(started));
    take(std::move(*r), pending, end_of_day);
    co_return std::nullopt;
  }

  // Tencent's answer, timed. An answer without a quote counts against its health too: a
  // source that answers nothing for the codes it serves is as good as down.
  static asio::awaitable<std::pair<Result<Quotes>, std::uint64_t>> timed_tencent(AppState& state, Codes codes) {
    const auto started = Clock::now();
    auto r = co_await fetch_tencent_quotes(state.tencent_client, codes);
    co_return std::pair<Result<Quotes>, std::uint64_t>(std::move(r), elapsed_ms(started));
  }
  static void record_tencent(AppState& state, const char* scope, const Result<Quotes>& r, std::uint64_t ms) {
    if (r) {
      state.provider_health.record_success("tencent", scope, ms);
      return;
    }
    const auto kind = classify_provider_error(r.error()).kind;
    // NotFound is not one of the kinds that normally count, so it is named here besides them.
    if (counts_against_health(kind) || kind == ProviderErrorKind::NotFound)
      state.provider_health.record_failure("tencent", scope, r.error());
  }

  using TencentTask = BoundedTask<std::pair<Result<Quotes>, std::uint64_t>>;

  // Tencent's outcome taken in: health, and the quotes of codes still pending.
  std::optional<std::string> tencent_outcome(const char* scope, std::pair<Result<Quotes>, std::uint64_t> got,
                                             Codes& pending) {
    // Health is recorded first, whether or not the quotes are still needed.
    record_tencent(state, scope, got.first, got.second);
    if (!got.first) return got.first.error();
    Quotes wanted;
    // Tencent was asked for all codes that were pending at its start, but other sources may have
    // answered some since. If it was asked for A and B and another source has delivered A, only B
    // is kept; otherwise A would appear twice and could be marked both live and end of day.
    for (auto& q : *got.first)
      if (std::find(pending.begin(), pending.end(), q.thscode) != pending.end()) wanted.push_back(std::move(q));
    take(std::move(wanted), pending);
    return std::nullopt;
  }

  // The Tencent stage, waited for at most the hedge time: a silent Tencent lets the next
  // sources start while it goes on (it is left in `running`).
  asio::awaitable<std::optional<std::string>> tencent_first(const char* scope, Codes& pending,
                                                            std::optional<TencentTask>& running) {
    auto ex = co_await asio::this_coro::executor;
    auto task = TencentTask::start(ex, timed_tencent(state, pending), "tencent quotes");
    auto got = co_await task.wait_for(state.deadlines.quote_hedge);
    // No value from the wait means still running, not failed. The task is parked in `running`,
    // pending stays as it is, and the caller sees no failure text.
    if (!got) {
      running.emplace(std::move(task));
      co_return std::nullopt;
    }
    co_return tencent_outcome(scope, std::move(*got), pending);
  }

  // After the next sources: a Tencent still running answers what they left, while the
  // routing may still wait; a later answer only feeds health and the cache.
  asio::awaitable<void> tencent_after(const char* scope, Codes& pending, std::optional<TencentTask>& running) {
    // An empty `running` means that Tencent was not asked or that its outcome is already taken in.
    if (!running) co_return;
    if (!pending.empty()) {
      if (auto got = co_await running->wait_for(state.deadlines.chain)) {
        // The text is compared, not the pointer, and the message is limited to the A-share group.
        // Once an outcome has been taken in here, the handler below must not be set, or health
        // would be recorded twice.
        if (auto failure = tencent_outcome(scope, std::move(*got), pending); failure && std::string_view(scope) == "cn")
          log_line("tencent CN snapshots failed, falling back to tickflow EOD: ", *failure);
        co_return;
      }
    }
    // The handler captures the application state and not the routing, which may have ended by the
    // time it runs. The scope pointer stays valid because callers pass string literals.
    AppState* s = &state;
    running->on_late([s, scope](std::pair<Result<Quotes>, std::uint64_t> late) {
      record_tencent(*s, scope, late.first, late.second);
      if (!late.first) return;
      std::unordered_set<std::string> live;
      // Every quote of the late answer is marked live for the cache, including codes that got a
      // closing price or a demo quote in the meantime.
      for (const auto& q : *late.first) live.insert(q.thscode);
      insert_snapshot_cache(*s, *late.first, live);
    });
  }

  asio::awaitable<void> crypto(const Codes& codes) {
    Codes pending = codes;
    bool answered = false;
    if (available("binance", std::nullopt)) {
      const auto started = Clock::now();
      auto r = co_await fetch_binance_tickers(state.crypto_client, codes);
      if (!r) {
        // Binance failures are recorded whatever their kind, whereas an empty answer is not
        // recorded and leads on to OKX.
        state.provider_health.record_failure("binance", std::nullopt, r.error());
      } else if (!r->empty()) {
        state.provider_health.record_success("binance", std::nullopt, elapsed_ms(started));
        take(std::move(*r), pending);
        answered = true;
      }
    }
    if (!answered) {
      Quotes got;
      // OKX is asked code by code, each request starting after the one before has ended. A failing
      // code is passed over so that the others can still be answered.
      for (const auto& code : codes) {
        auto q = co_await fetch_okx_ticker(state.crypto_client, code);
        if (q) got.push_back(std::move(*q));
      }
      answered = !got.empty();
      take(std::move(got), pending);
    }
    if (!answered) log_line("crypto snapshots failed: ", "加密货币实时快照拉取失败");
  }

  asio::awaitable<void> fx_and_metals(const Codes& codes) {
    // Health is handed to the fetch itself, so nothing is recorded here. The group has no second
    // source and no demo quotes: after a failure its codes are simply absent from the answer.
    auto r = co_await fetch_sina_global_snapshots(state.sina_global_client, codes, state.provider_health);
    if (!r) {
      log_line("sina global snapshots failed: ", r.error());
      co_return;
    }
    Codes pending = codes;
    take(std::move(*r), pending);
  }

  asio::awaitable<Result<Quotes>> fuyao(const std::string& key, const Codes& pending) {
    Codes stocks, funds;
    // Stocks and funds have separate paths and differently named parameters, so a mixed list
    // becomes two requests. Both lists must stay in place during the loop, which refers to them by
    // address.
    for (const auto& c : pending) (is_fund_code(c) ? funds : stocks).push_back(c);
    Quotes got;
    std::optional<std::string> last_failure;
    const std::pair<const char*, const Codes*> asks[] = {{FUYAO_STOCK_SNAPSHOT_PATH, &stocks},
                                                         {FUYAO_FUND_SNAPSHOT_PATH, &funds}};
    for (const auto& [path, list] : asks) {
      if (list->empty()) continue;
      std::string joined;
      // The separator is chosen before the append, so two codes give "600000.SH,000001.SZ" without
      // a leading comma.
      for (const auto& c : *list) joined += (joined.empty() ? "" : ",") + c;
      const char* param = list == &stocks ? "thscodes" : "thscode";
      http::QueryPairs query{{param, std::move(joined)}};
      auto r = co_await fuyao_get<RawSnapshot>(*state.fuyao_client, key, path, std::move(query));
      if (!r) {
        last_failure = r.error();
        continue;
      }
      for (auto& q : convert_fuyao_snapshots(*r)) got.push_back(std::move(q));
    }
    // One failed half does not discard the other. If the stock request fails and the fund request
    // brings two quotes, the stage succeeds with those two, and the stocks stay pending for
    // Tencent. The failure is reported only when nothing came at all.
    if (got.empty() && last_failure) co_return Error{*last_failure};
    co_return got;
  }

  asio::awaitable<void> a_shares(const Codes& codes, const std::string& key) {
    Codes pending = codes;
    if (!key.empty() && available("fuyao", "cn")) {
      // The closure refers to the key in the caller's frame, which stays alive because the stage
      // is awaited right below.
      auto ask = [this, &key](const Codes& p) { return fuyao(key, p); };
      if (auto failure = co_await stage("fuyao", "cn", pending, ask))
        log_line("fuyao snapshots failed, falling back to free real-time source: ", *failure);
    }
    std::optional<TencentTask> tencent;
    if (!pending.empty() && available("tencent", "cn")) {
      if (auto failure = co_await tencent_first("cn", pending, tencent))
        log_line("tencent CN snapshots failed, falling back to tickflow EOD: ", *failure);
    }
    // Also reached while a slow Tencent is still running. If closing prices then answer every
    // code, the routing does not wait for Tencent any longer.
    if (!pending.empty() && available("tickflow", "cn")) {
      auto ask = [this](const Codes& p) { return fetch_tickflow_batch_close(*state.tickflow_client, p); };
      if (auto failure = co_await stage("tickflow", "cn", pending, ask, true))
        log_line("tickflow CN EOD snapshots failed: ", *failure);
    }
    // Has to come before the demo step: demo quotes empty the pending list, and a Tencent answer
    // arriving in time would then find no code to fill.
    co_await tencent_after("cn", pending, tencent);
    if (!pending.empty()) take_demo(pending);
  }

  asio::awaitable<void> others(const Codes& codes, bool full_fallback) {
    Codes hk, rest;
    // A-share codes were taken out earlier, so having a Tencent symbol is enough to tell the Hong
    // Kong group from the rest.
    for (const auto& c : codes) (to_tencent_symbol(c) ? hk : rest).push_back(c);
    auto yahoo = [this](const Codes& p) { return fetch_yahoo_snapshots(state.yahoo_client, p); };
    std::optional<TencentTask> tencent;
    // The failure text is not used: the codes stay pending and Yahoo is asked for them next.
    if (!hk.empty() && available("tencent", "hk")) co_await tencent_first("hk", hk, tencent);
    if (!rest.empty() && available("yahoo", "us")) co_await stage("yahoo", "us", rest, yahoo);
    if (!hk.empty() && available("yahoo", "hk")) co_await stage("yahoo", "hk", hk, yahoo);
    co_await tencent_after("hk", hk, tencent);
    // The two groups are joined only after Tencent's last chance, since that step works on the
    // Hong Kong list alone.
    Codes pending = std::move(hk);
    pending.insert(pending.end(), rest.begin(), rest.end());
    // Without the full fallback, unanswered codes are left out of the result instead of getting
    // closing prices or demo quotes.
    if (!full_fallback || pending.empty()) co_return;
    if (available("tickflow", "us")) {
      auto ask = [this](const Codes& p) { return fetch_tickflow_batch_close(*state.tickflow_client, p); };
      co_await stage("tickflow", "us", pending, ask, true);
    }
    if (!pending.empty()) take_demo(pending);
  }
};

}  // namespace

std::vector<QuoteSnapshot> convert_fuyao_snapshots(const ItemsContainer<RawSnapshot>& container) {
  Quotes out;
  for (const auto& row : container.item) {
    // A row without a code could not be matched to any request, so it is dropped.
    if (!row.thscode) continue;
    QuoteSnapshot q;
    q.thscode = *row.thscode;
    // Without a ticker the part before the dot is used: "600519.SH" gives "600519". A code without
    // a dot is taken whole, because substr accepts npos as its length.
    q.ticker = row.ticker ? *row.ticker : q.thscode.substr(0, q.thscode.find('.'));
    // Absent numbers become 0 from here on, so a reader of the quote cannot tell a missing value
    // from a real zero.
    q.last_price = row.last_price.value_or(0);
    q.price_change = row.price_change.value_or(0);
    q.price_change_ratio_pct = row.price_change_ratio_pct.value_or(0);
    q.open_price = row.open_price.value_or(0);
    q.high_price = row.high_price.value_or(0);
    q.low_price = row.low_price.value_or(0);
    q.prev_price = row.prev_price.value_or(0);
    q.volume = row.volume.value_or(0);
    q.turnover = row.turnover.value_or(0);
    // The time belongs to the whole answer, so all its rows share it.
    q.timestamp = container.timestamp;
    out.push_back(std::move(q));
  }
  return out;
}

namespace {

asio::awaitable<Result<QuoteRouting>> route_quotes_unbounded(AppState& state, Codes codes, bool full_fallback) {
  Routing routing{state, {}};
  if (codes.empty()) co_return std::move(routing.out);
  // Read anew for each routing, so a changed key applies from the next one. A failed read ends the
  // routing with an error, while an absent or blank key only skips Fuyao.
  auto stored_key = state.storage->get_app_kv("fuyao_api_key");
  if (!stored_key) co_return Error{stored_key.error()};
  const std::string key = stored_key->has_value() ? trimmed(**stored_key) : std::string();

  Codes crypto, fx, cn, other;
  // The first matching test wins, so each code lands in exactly one group and the order of the
  // tests matters. The groups are then worked off one after another, not in parallel.
  for (auto& c : codes) {
    if (is_crypto_code(c)) crypto.push_back(std::move(c));
    else if (is_fx_or_metal_code(c)) fx.push_back(std::move(c));
    else if (is_cn_code(c)) cn.push_back(std::move(c));
    else other.push_back(std::move(c));
  }
  if (!crypto.empty()) co_await routing.crypto(crypto);
  if (!fx.empty()) co_await routing.fx_and_metals(fx);
  if (!cn.empty()) co_await routing.a_shares(cn, key);
  if (!other.empty()) co_await routing.others(other, full_fallback);

  // The set names the codes with real quotes, live or end of day. Demo quotes are in the list
  // passed along with it but not in the set.
  std::unordered_set<std::string> cached = routing.out.routed.live_codes;
  cached.insert(routing.out.end_of_day_codes.begin(), routing.out.end_of_day_codes.end());
  insert_snapshot_cache(state, routing.out.routed.quotes, cached);
  co_return std::move(routing.out);
}

// The routing of these codes under way, else a new one.
asio::awaitable<InFlightQuoteRoutings::Task> shared_routing(AppState& state, Codes codes, bool full_fallback) {
  auto& inflight = state.inflight_quote_routings;
  InFlightQuoteRoutings::Task task;
  {
    std::lock_guard lock(inflight.mu);
    // Finished routings are removed before the lookup; otherwise a new request could be handed an
    // old result instead of fetching again.
    std::erase_if(inflight.map, [](const auto& e) { return e.second.ended(); });
    // The entry is added before the task is launched, so a second caller arriving in between joins
    // it instead of starting its own. The block ends the lock before the coroutine can suspend.
    auto [it, added] = inflight.map.try_emplace({full_fallback, codes}, task);
    if (!added) co_return it->second;
  }
  auto ex = co_await asio::this_coro::executor;
  task.launch(ex, route_quotes_unbounded(state, std::move(codes), full_fallback), "quote routing");
  co_return task;
}

}  // namespace

asio::awaitable<Result<QuoteRouting>> route_quotes(AppState& state, Codes codes, bool full_fallback,
                                                   std::optional<std::chrono::milliseconds> limit) {
  if (codes.empty()) co_return QuoteRouting{};
  // Kept because the codes are moved into the routing but are needed again for the cache lookup
  // after a timeout.
  const Codes asked = codes;
  auto task = co_await shared_routing(state, std::move(codes), full_fallback);
  // A copy is taken since several callers may be waiting for the same task.
  if (auto r = co_await task.wait_copy_for(limit.value_or(state.deadlines.quotes))) co_return std::move(*r);
  // Not back in time: the routing goes on and caches what it gets; this answer is what
  // the cache holds now, none of it counted as live.
  QuoteRouting out;
  for (const auto& code : asked)
    if (auto q = get_snapshot_cache(state, code, STALE_QUOTE_MAX_AGE)) out.routed.quotes.push_back(std::move(*q));
  co_return out;
}

asio::awaitable<Result<RoutedSnapshots>> route_snapshots(AppState& state, Codes codes, bool full_fallback) {
  auto r = co_await route_quotes(state, std::move(codes), full_fallback);
  if (!r) co_return Error{r.error()};
  // The end-of-day set is dropped here, so these callers see only which codes are live.
  co_return std::move(r->routed);
}

asio::awaitable<std::optional<QuoteSnapshot>> live_snapshot_for_code(AppState& state, std::string code,
                                                                     std::optional<std::chrono::milliseconds> limit) {
  if (auto hit = get_snapshot_cache(state, code, ROUTER_SNAPSHOT_MAX_AGE)) co_return hit;
  Codes one{code};
  auto r = co_await route_quotes(state, std::move(one), false, limit);
  if (!r) co_return std::nullopt;
  for (const auto& q : r->routed.quotes) {
    // A returned quote is not enough: A-share codes can get demo quotes even without the full
    // fallback, and after a timeout the quotes come from the cache. Neither is in the two sets, so
    // both lead to no answer.
    if (q.thscode == code && (r->routed.live_codes.count(code) || r->end_of_day_codes.count(code))) co_return q;
  }
  co_return std::nullopt;
}

}  // namespace quorvel
