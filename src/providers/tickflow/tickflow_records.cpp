/*
 * Turns TickFlow response bodies into plain records. Each public parser gives parse_body a lambda
 * that walks the top-level object and hands nested bars or rows to a helper. Inside the lambdas
 * errors travel as JsonReadError exceptions, and parse_body turns them into error results, so a
 * body gives either a complete record or an error, never a partial one. Unknown keys must be
 * skipped explicitly to move the reader past their values.
 */
#include "providers/tickflow/tickflow_records.hpp"

#include "json/json_reader.hpp"

namespace quorvel {

namespace {

using json::JsonReader;

// Runs one reader over the body. Other exception types are not caught here and pass through to the
// caller.
template <class T, class F>
Result<T> parse_body(std::string_view body, F&& read) {
  try {
    JsonReader r(body);
    T out = read(r);
    // Checks what follows the value; without it, a body such as "{"data":{}} x" would be accepted.
    r.finish();
    return out;
  } catch (const json::JsonReadError& e) {
    return err(e.what());
  }
}

// Appends to the column, so the caller passes an empty vector.
void read_numbers(JsonReader& r, std::vector<double>& out) {
  r.read_array([&] { out.push_back(r.read_f64()); });
}

// Keys may come in any order, and an absent column stays empty. The columns' lengths are not
// compared here, so code that indexes across them has to check the sizes itself.
KlineData read_kline_data(JsonReader& r) {
  KlineData d;
  r.read_object(
      [&](std::string_view key) {
        if (key == "timestamp") r.read_array([&] { d.timestamp.push_back(r.read_i64()); });
        else if (key == "open") read_numbers(r, d.open);
        else if (key == "high") read_numbers(r, d.high);
        else if (key == "low") read_numbers(r, d.low);
        else if (key == "close") read_numbers(r, d.close);
        else if (key == "volume") read_numbers(r, d.volume);
        else if (key == "amount") read_numbers(r, d.amount);
        else r.skip();
      },
      "struct KlineData");
  return d;
}

RawInstrument read_instrument(JsonReader& r) {
  RawInstrument row;
  // The flags record that a key was present, which an empty string could not show: an exchange of
  // "" is accepted, a missing one is not.
  bool symbol = false, exchange = false, code = false;
  r.read_object(
      [&](std::string_view key) {
        if (key == "symbol") {
          row.symbol = r.read_string();
          symbol = true;
        } else if (key == "exchange") {
          row.exchange = r.read_string();
          exchange = true;
        } else if (key == "code") {
          row.code = r.read_string();
          code = true;
        } else if (key == "name") {
          row.name = r.read_string();
        } else if (key == "type") {
          row.type = r.read_string();
        } else {
          r.skip();
        }
      },
      "struct RawInstrument");
  // Checked after the object is closed, because keys come in any order. When several are missing,
  // the first in this order is the one reported.
  if (!symbol) r.fail_missing("symbol");
  if (!exchange) r.fail_missing("exchange");
  if (!code) r.fail_missing("code");
  return row;
}

}  // namespace

Result<SingleKlineResponse> parse_single_kline_response(std::string_view body) {
  return parse_body<SingleKlineResponse>(body, [](JsonReader& r) {
    SingleKlineResponse out;
    r.read_object(
        [&](std::string_view key) {
          if (key == "data") {
            // A null leaves data unset, the same as an absent key, so callers see one case for
            // both.
            if (!r.try_null()) out.data = read_kline_data(r);
          } else if (key == "message") {
            out.message = r.read_opt_string();
          } else {
            r.skip();
          }
        },
        "struct SingleKlineResponse");
    return out;
  });
}

Result<BatchKlineResponse> parse_batch_kline_response(std::string_view body) {
  return parse_body<BatchKlineResponse>(body, [](JsonReader& r) {
    BatchKlineResponse out;
    r.read_object(
        [&](std::string_view key) {
          if (key != "data") return r.skip();
          if (r.try_null()) return;
          // Created before the symbols are read, so "data":{} gives a present but empty map while
          // null gives no map.
          auto& symbols = out.data.emplace();
          // The keys here are symbols, not fixed field names, so each one is kept and its value
          // read as bars.
          r.read_object([&](std::string_view symbol) { symbols.emplace(std::string(symbol), read_kline_data(r)); });
        },
        "struct BatchKlineResponse");
    return out;
  });
}

Result<ExchangesResponse> parse_exchanges_response(std::string_view body) {
  return parse_body<ExchangesResponse>(body, [](JsonReader& r) {
    ExchangesResponse out;
    bool has_data = false;
    r.read_object(
        [&](std::string_view key) {
          if (key != "data") return r.skip();
          has_data = true;
          r.read_array([&] {
            ExchangeSummary s;
            // Declared inside the element reader so that each summary starts with both unset; a
            // key seen in one element must not count for the next.
            bool exchange = false, count = false;
            r.read_object(
                [&](std::string_view k) {
                  if (k == "exchange") {
                    s.exchange = r.read_string();
                    exchange = true;
                  } else if (k == "count") {
                    s.count = r.read_u64();
                    count = true;
                  } else {
                    r.skip();
                  }
                },
                "struct ExchangeSummary");
            if (!exchange) r.fail_missing("exchange");
            if (!count) r.fail_missing("count");
            out.data.push_back(std::move(s));
          });
        },
        "struct ExchangesResponse");
    // Separates an absent "data", which is an error, from an empty array, which is a valid answer
    // without exchanges.
    if (!has_data) r.fail_missing("data");
    return out;
  });
}

Result<ExchangeInstrumentsResponse> parse_exchange_instruments_response(std::string_view body) {
  return parse_body<ExchangeInstrumentsResponse>(body, [](JsonReader& r) {
    ExchangeInstrumentsResponse out;
    r.read_object(
        [&](std::string_view key) {
          if (key != "data") return r.skip();
          // One bad row fails the whole list, since its exception leaves the array loop. Unlike in
          // the kline answers, there is no try_null step for "data".
          r.read_array([&] { out.data.push_back(read_instrument(r)); });
        },
        "struct ExchangeInstrumentsResponse");
    return out;
  });
}

}  // namespace quorvel
