#pragma once
// An application over a temporary store whose six provider clients all talk to one fake
// server on 127.0.0.1 (each service on its own paths), and helpers to script it.

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "market/candle.hpp"
#include "providers/fuyao/tests/fuyao_test_support.hpp"
#include "providers/tickflow/tests/tickflow_test_support.hpp"
#include "state/tests/test_app.hpp"
#include "storage/tests/temp_store.hpp"
#include "testing/fake_server.hpp"

namespace quorvel::testing {

// Every client of the state asks `base` (TickFlow under "{base}/v1").
inline void point_clients_at(AppState& s, const std::string& base, std::chrono::milliseconds timeout) {
  auto fuyao_options = fake_fuyao_options(base);
  fuyao_options.total_timeout = timeout;
  RecordedWaits waits;
  s.fuyao_client = std::make_unique<FuyaoClient>(build_fuyao_client(fuyao_options, waits.fn()).value());
  http::ClientOptions tf = tickflow_client_options();
  tf.service.clear();
  tf.base_url = base + "/v1";
  tf.total_timeout = timeout;
  s.tickflow_client = build_tickflow_client(std::move(tf), waits.fn()).value();
  TencentSettings t;
  t.quote_base_url = t.kline_base_url = t.sina_cn_minute_base_url = base;
  t.total_timeout = timeout;
  s.tencent_client = build_tencent_client(t).value();
  YahooSettings y;
  y.base_url = base;
  y.total_timeout = timeout;
  s.yahoo_client = build_yahoo_client(y).value();
  CryptoSettings c;
  c.binance_base_url = c.okx_base_url = base;
  c.total_timeout = timeout;
  s.crypto_client = build_crypto_client(c).value();
  SinaGlobalSettings g;
  g.quote_base_url = g.forex_base_url = g.futures_base_url = base;
  g.total_timeout = timeout;
  s.sina_global_client = build_sina_global_client(g).value();
}

// A coroutine run on a runtime's task executor, its value waited for.
template <class T>
T run_on(Runtime& runtime, boost::asio::awaitable<T> task) {
  auto done = std::make_shared<std::promise<T>>();
  auto body = [](boost::asio::awaitable<T> t, std::shared_ptr<std::promise<T>> p) -> boost::asio::awaitable<void> {
    try {
      p->set_value(co_await std::move(t));
    } catch (...) {
      p->set_exception(std::current_exception());
    }
  };
  auto result = done->get_future();
  boost::asio::co_spawn(runtime.executor(), body(std::move(task), done), boost::asio::detached);
  return result.get();
}

class MarketFakes : public TempStore {
protected:
  void SetUp() override {
    TempStore::SetUp();
    app = std::make_unique<TestApp>(store_);
    point_clients_at(app->state, server.base_url(), std::chrono::seconds(5));
  }
  void TearDown() override {
    app->runtime.stop();  // background refreshes end before the state goes
    app.reset();
    TempStore::TearDown();
  }

  // Runs a coroutine on the application's runtime and waits for its value.
  template <class T>
  T run(boost::asio::awaitable<T> task) {
    return run_on(app->runtime, std::move(task));
  }

  std::size_t requests_to(const std::string& path_prefix) const {
    std::size_t n = 0;
    for (const auto& r : server.requests()) n += r.path.rfind(path_prefix, 0) == 0 ? 1 : 0;
    return n;
  }

  void save_key(const std::string& key) { ASSERT_TRUE(store_->set_app_kv("fuyao_api_key", key)); }
  // A key the store can no longer decrypt: every read of it is a store error.
  void break_key() {
    save_key("fy-key-0000");
    exec(
        "UPDATE app_kv SET value = 'secretbox:v1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA' "
        "WHERE key = 'fuyao_api_key'");
  }

  FakeServer server;
  std::unique_ptr<TestApp> app;
};

// A fixture file of a provider client's tests ("tencent", "quotes_sh_sz_hk.gbk.txt").
inline std::string provider_fixture(const std::string& provider, const std::string& name) {
  return read_fixture_file(std::filesystem::path(QUORVEL_SOURCE_DIR) / "src/providers" / provider / "tests/fixtures" /
                           name);
}

// Daily bars at 00:00 China time, one a calendar day, ending on `last_day_ms`.
inline CandleList daily_bars(std::int64_t last_day_ms, int count, double first_close = 10.0) {
  CandleList out;
  for (int i = 0; i < count; ++i) {
    Candle c;
    c.date_ms = last_day_ms - static_cast<std::int64_t>(count - 1 - i) * 86'400'000;
    c.time = c.date_ms / 1000;
    c.close = first_close + i * 0.01;
    c.open = c.close - 0.05;
    c.high = c.close + 0.1;
    c.low = c.open - 0.1;
    c.volume = 100.0 * (10 + i);  // whole lots: exact through the "/klines" answer
    c.turnover = c.volume * c.close;
    out.push_back(c);
  }
  return out;
}

// A TickFlow "/klines" answer carrying `bars` (volumes in lots for A-shares: given /100).
inline std::string tickflow_klines_body(const std::string& symbol, const CandleList& bars, bool lots) {
  std::string ts, o, h, l, c, v, a;
  for (const auto& b : bars) {
    const char* sep = ts.empty() ? "" : ",";
    ts += fmt::format("{}{}", sep, b.date_ms);
    o += fmt::format("{}{}", sep, b.open);
    h += fmt::format("{}{}", sep, b.high);
    l += fmt::format("{}{}", sep, b.low);
    c += fmt::format("{}{}", sep, b.close);
    v += fmt::format("{}{}", sep, lots ? b.volume / 100 : b.volume);
    a += fmt::format("{}{}", sep, b.turnover);
  }
  return fmt::format(
      R"({{"code":0,"message":"ok","data":{{"symbol":"{}","period":"1d","adjust":"forward","timestamp":[{}],)"
      R"("open":[{}],"high":[{}],"low":[{}],"close":[{}],"volume":[{}],"amount":[{}]}}}})",
      symbol, ts, o, h, l, c, v, a);
}

// 00:00 China time of the China date of `ms`.
inline std::int64_t china_day_start_ms(std::int64_t ms) {
  return (ms + 28'800'000) / 86'400'000 * 86'400'000 - 28'800'000;
}

}  // namespace quorvel::testing
