/*
 * Answers an instrument search by asking several sources in turn and merging their hits, where the
 * first source to list a code wins. route_search_tickers drives this: fixed tables and the store
 * come first, then the lists held in memory, then search_online under a time limit. The memory
 * lists are filled by a background load that runs under the client's load lock, so a search sees
 * only what is held at that moment. Hits from memory and the network go back to the store for
 * later searches. Provider health gates the network sources and records how they did.
 */
#include "market_data/router/ticker_search.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "async/bounded_wait.hpp"
#include "async/join_all.hpp"
#include "market/provider_error.hpp"
#include "market_data/catalog_sync/instrument_conversion.hpp"
#include "market_data/router/ticker_lists.hpp"
#include "providers/crypto/crypto_pairs.hpp"
#include "providers/fuyao/fuyao_get.hpp"
#include "providers/sina_global/global_instruments.hpp"
#include "providers/tickflow/exchange_instruments.hpp"
#include "state/app_state.hpp"
#include "util/text.hpp"

namespace quorvel {

namespace asio = boost::asio;
using Tickers = std::vector<TickerInfo>;

namespace {

// Bytes of non-ASCII UTF-8 characters are 0x80 or above and never count as letters: "腾讯" gives
// false, "阿里巴巴-W" gives true.
bool has_ascii_letter(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

// Both "HKEX" and "HK" are accepted because exchange_for_code passes a Hong Kong exchange through
// as it was given.
bool has_hk_or_us(const Tickers& list) {
  return std::any_of(list.begin(), list.end(), [](const TickerInfo& t) {
    return t.exchange == "HKEX" || t.exchange == "US" || t.exchange == "HK";
  });
}

// Every failure is logged, but only the kinds that count against health are recorded, so the
// others do not affect the provider's availability.
void search_failed(AppState& state, const char* provider, const char* line, const std::string& text) {
  if (counts_against_health(classify_provider_error(text).kind))
    state.provider_health.record_failure(provider, "search", text);
  std::fprintf(stderr, "%s%s\n", line, text.c_str());
}

// The row must have a thscode, which search_online checks first. Without a ticker, "600519.SH"
// gives "600519", and a code without a dot is used whole. The name falls back to that ticker, so
// the ticker has to be set before it.
TickerInfo ticker_from_fuyao(const RawTicker& row) {
  TickerInfo t;
  t.thscode = *row.thscode;
  t.ticker = row.ticker ? *row.ticker : t.thscode.substr(0, t.thscode.find('.'));
  t.name = row.name ? *row.name : t.ticker;
  t.exchange = exchange_for_code(row.exchange, t.thscode);
  t.asset_type = row.asset_type.value_or("a-share");
  t.currency = row.currency.value_or("CNY");
  return t;
}

}  // namespace

namespace {

// One download of the lists found missing or stale, under the load lock (taken only when
// free, so a search never waits for it). Its outcome goes to provider health.
asio::awaitable<void> load_catalogue(TickFlowClient& client, ProviderHealth& health, AsyncMutex::Guard held,
                                     std::vector<std::string> needing, std::chrono::milliseconds retry) {
  const auto started = std::chrono::steady_clock::now();
  std::vector<asio::awaitable<ExchangeInstruments>> tasks;
  for (const auto& exchange : needing) tasks.push_back(fetch_exchange_instruments(client, exchange));
  auto results = co_await join_all(std::move(tasks));
  // Taken after the downloads, so the age of a list counts from its arrival and not from the
  // request.
  const auto now = client.monotonic_now();
  std::optional<std::string> last_error;
  bool any = false;
  client.catalog.write([&](TickFlowCatalog& c) {
    for (auto& r : results) {
      if (!r) continue;  // the task ended abnormally
      if (!r->outcome) {
        std::fprintf(stderr, "tickflow catalog %s load failed: %s\n", r->exchange.c_str(), r->outcome.error().c_str());
        last_error = r->outcome.error();
        continue;
      }
      Tickers rows;
      rows.reserve(r->outcome->size());
      for (const auto& raw : *r->outcome) rows.push_back(ticker_info_from_instrument(raw, r->exchange));
      // An empty answer neither replaces the list already held nor renews its load time.
      if (rows.empty()) continue;
      any = true;
      c.instruments[r->exchange] = std::move(rows);
      c.loaded_at[r->exchange] = now;
    }
  });
  // One stored list is enough for a success and sets no pause, even if another exchange failed;
  // that exchange keeps its old list and load time. If all answers were empty without an error,
  // neither health nor the pause changes.
  if (any) {
    health.record_success("tickflow", "search", elapsed_ms(started));
  } else if (last_error) {
    if (counts_against_health(classify_provider_error(*last_error).kind))
      health.record_failure("tickflow", "search", *last_error);
    // Set while the load lock is still held, so the next start_catalogue_load to get the lock sees
    // the pause.
    client.catalog_retry_after = client.monotonic_now() + retry;
  }
  held.release();
}

}  // namespace

bool start_catalogue_load(TickFlowClient& client, ProviderHealth& health, boost::asio::any_io_executor ex,
                          std::chrono::milliseconds retry) {
  if (!health.is_available("tickflow", "search")) return false;
  AsyncMutex::Guard held = client.catalog_load_lock.try_lock();
  if (!held.owns()) return false;  // a load (or the start-up sync) is under way
  // Judged under the lock, so no load that just ended is repeated.
  const auto now = client.monotonic_now();
  if (client.catalog_retry_after && now < *client.catalog_retry_after) return false;
  auto needing = client.catalog.read([&](const TickFlowCatalog& c) { return catalog_exchanges_needing_load(c, now); });
  if (needing.empty()) return false;
  // The guard moves into the coroutine, which keeps the lock until the load is over. The client
  // and health are passed by reference and must outlive it. An exception is dropped here because
  // the caller has already gone on.
  asio::co_spawn(ex, load_catalogue(client, health, std::move(held), std::move(needing), retry),
                 [](std::exception_ptr) {});
  return true;
}

Tickers search_loaded_catalogue(const TickFlowClient& client, std::string_view query, std::size_t limit) {
  // The whole search runs inside the read because the entries are pointers into the guarded lists;
  // only the copied matches leave it.
  return client.catalog.read([&](const TickFlowCatalog& c) {
    std::vector<const TickerInfo*> entries;
    for (std::string_view exchange : CATALOG_EXCHANGES)
      if (auto it = c.instruments.find(exchange); it != c.instruments.end())
        for (const auto& t : it->second) entries.push_back(&t);
    const auto us = c.instruments.find(std::string_view("US"));
    if (us == c.instruments.end() || us->second.empty()) {
      // The count is fixed before fallback rows are added, so each of them is checked against the
      // held entries only.
      const std::size_t listed = entries.size();
      for (const auto& f : fallback_ticker_catalogue()) {
        if (f.asset_type != "us-stock") continue;
        const bool present = std::any_of(entries.begin(), entries.begin() + listed,
                                         [&f](const TickerInfo* t) { return t->thscode == f.thscode; });
        if (!present) entries.push_back(&f);
      }
    }
    return filter_tickers_by_query(std::span<const TickerInfo* const>(entries), query, limit);
  });
}

namespace {
bool catalogue_lists_abroad(Storage& store) {
  for (const char* group : {"HK", "US"}) {
    // A failed read counts like a list that was never updated, which leaves Yahoo to be asked.
    auto at = store.catalog_last_updated(group);
    if (!at || !*at) return false;
  }
  return true;
}

// Yahoo (when asked), then Fuyao when nothing was found at all. Hits are written to the
// catalogue here, so they count even when the search answered without them.
asio::awaitable<Result<Tickers>> search_online(AppState& state, std::string q, bool ask_yahoo, bool nothing_yet) {
  // The query is held by value because this coroutine may run on after its caller has stopped
  // waiting; the state must outlive it.
  Storage& store = *state.storage;
  ProviderHealth& health = state.provider_health;
  Tickers out;
  if (ask_yahoo && health.is_available("yahoo", "search")) {
    const auto started = std::chrono::steady_clock::now();
    auto hits = co_await search_yahoo_tickers(state.yahoo_client, q);
    if (hits) {
      health.record_success("yahoo", "search", elapsed_ms(started));
      // The result of the store write is ignored, so a failed write does not cost the caller its
      // hits.
      if (!hits->empty()) {
        (void)store.upsert_instruments(SEARCH_ONLINE_GROUP, *hits);
        merge_search_results(out, *hits);
      }
    } else {
      search_failed(state, "yahoo", "yahoo search_tickers failover: ", hits.error());
    }
  }
  // Fuyao is asked only if neither the caller nor Yahoo has found anything, so from here on the
  // list is empty until Fuyao's rows are merged.
  if (!nothing_yet || !out.empty()) co_return out;
  auto stored_key = store.get_app_kv("fuyao_api_key");
  if (!stored_key) co_return Error{stored_key.error()};
  // A missing or blank key means Fuyao is skipped without an error, unlike a key that could not be
  // read.
  const std::string key = stored_key->has_value() ? trimmed(**stored_key) : std::string();
  if (key.empty() || !health.is_available("fuyao", "search")) co_return out;
  const auto started = std::chrono::steady_clock::now();
  http::QueryPairs pairs{{"q", q}, {"asset_type", "a-share,a-share-index,fund-etf,fund-lof"}, {"limit", "25"}};
  auto rows = co_await fuyao_get<RawTicker>(*state.fuyao_client, key, FUYAO_TICKER_SEARCH_PATH, std::move(pairs));
  if (!rows) {
    // A failed request is not an error for the caller: the empty list lets it go on to the
    // built-in A-share entries.
    search_failed(state, "fuyao", "fuyao search_tickers error: ", rows.error());
    co_return out;
  }
  Tickers mapped;
  for (const auto& row : rows->item)
    if (row.thscode) mapped.push_back(ticker_from_fuyao(row));
  // Recorded even when no row had a code, because the provider did answer.
  health.record_success("fuyao", "search", elapsed_ms(started));
  if (!mapped.empty()) {
    (void)store.upsert_instruments(SEARCH_ONLINE_GROUP, mapped);
    merge_search_results(out, mapped);
  }
  co_return out;
}

}  // namespace

asio::awaitable<Result<Tickers>> route_search_tickers(AppState& state, std::string query) {
  const std::string q = trimmed(query);
  Tickers out;
  merge_search_results(out, search_crypto_pairs(q));
  merge_search_results(out, search_global_instruments(q));
  if (q.empty()) {
    merge_search_results(out, fallback_ticker_catalogue());
    co_return out;
  }
  Storage& store = *state.storage;
  ProviderHealth& health = state.provider_health;

  // These flags cover the store and the memory lists only. A hit from the crypto or global tables
  // leaves found false, so Yahoo is still asked.
  bool found = false, catalogue_answered = false;
  // A store error is treated like an empty store, and the search moves on to the memory lists.
  if (auto count = store.count_instruments(); count && *count > 0) {
    if (auto rows = store.search_instruments(q, SEARCH_STORE_LIMIT); rows && !rows->empty()) {
      merge_search_results(out, *rows);
      found = catalogue_answered = true;
    }
  }
  if (!found) {
    auto ex = co_await asio::this_coro::executor;
    // The return value is not needed: a load started here serves later searches, while the next
    // line searches what is held now.
    start_catalogue_load(*state.tickflow_client, health, ex, state.deadlines.catalog_retry);
    // With an empty store and no lists loaded, "aapl" still finds AAPL.US among the fallback US
    // rows. Its exchange is "US", so Yahoo is not asked and the search ends without a network
    // wait.
    if (auto hits = search_loaded_catalogue(*state.tickflow_client, q, SEARCH_TICKFLOW_LIMIT); !hits.empty()) {
      found = true;
      (void)store.upsert_instruments(SEARCH_ONLINE_GROUP, hits);
      merge_search_results(out, hits);
    }
  }

  // Letters without a Hong Kong or US hit ask Yahoo for those markets, unless the
  // catalogue answered and holds both markets' lists: then it has looked there already.
  // The network sources are waited for briefly; hits that come later still reach the
  // catalogue, where the next search finds them.
  const bool ask_yahoo =
      (has_ascii_letter(q) && !has_hk_or_us(out) && !(catalogue_answered && catalogue_lists_abroad(store))) || !found;
  if (ask_yahoo || out.empty()) {
    auto ex = co_await asio::this_coro::executor;
    auto task = BoundedTask<Result<Tickers>>::start(ex, search_online(state, q, ask_yahoo, out.empty()),
                                                    "online ticker search");
    if (auto online = co_await task.wait_for(state.deadlines.search_online)) {
      // search_online returns an error only when nothing had been found before, so no hits are
      // lost here.
      if (!*online) co_return Error{online->error()};
      merge_search_results(out, **online);
    } else {
      // A late result can be dropped because search_online has by then tried to store its hits
      // itself.
      task.on_late([](Result<Tickers>) {});
    }
  }
  if (!out.empty()) co_return out;
  // For "茅台" with no hit from any source above, this still answers 600519.SH; a query that matches
  // no built-in row gives an empty list and no error.
  co_return builtin_cn_tickers(q);
}

}  // namespace quorvel
