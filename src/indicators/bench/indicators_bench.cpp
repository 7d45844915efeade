// Throughput of every kind (series included) at 1k, 10k and 100k bars, of the standard
// kernels alone, and of one call with all 54 kinds and its JSON or columns answer, with each build
// of the kernels this processor runs (isa: 0 baseline, 1 AVX2, 2 AVX-512; a build the
// processor lacks is skipped). Configured with -DQUORVEL_TALIB_DIR=<a TA-Lib built from
// source outside the repository>, the same run measures TA-Lib's equivalents too.

#include <benchmark/benchmark.h>

#include <string>

#include "indicators/averages.hpp"
#include "indicators/bands_channels.hpp"
#include "indicators/bench/synthetic_bars.hpp"
#include "indicators/elementwise.hpp"
#include "indicators/histogram_oscillators.hpp"
#include "indicators/indicator_answer.hpp"
#include "indicators/indicator_engine.hpp"
#include "indicators/indicator_json.hpp"
#include "indicators/kind_registry.hpp"
#include "indicators/line_oscillators.hpp"
#include "indicators/ma_overlays.hpp"
#include "indicators/ranges.hpp"
#include "indicators/scratch_arena.hpp"
#include "indicators/series.hpp"
#include "indicators/simd.hpp"
#include "indicators/tests/previous_kernels.hpp"
#include "indicators/volume_trend.hpp"
#include "indicators/window_stats.hpp"

#ifdef QUORVEL_WITH_TALIB
#include <ta_func.h>
#endif

using namespace quorvel;
using namespace quorvel::indicators;

namespace {

// Builds the 100,000 bars once, on the first call, and copies the two shorter lists from their
// start, so all sizes run over the same price path. The references stay valid for the whole run,
// which lets benchmarks hold them without copying.
const CandleList& bars(std::size_t n) {
  static const CandleList all = bench::synthetic_bars(100'000);
  static const CandleList k1(all.begin(), all.begin() + 1'000), k10(all.begin(), all.begin() + 10'000);
  // A size other than 1,000 or 10,000 gets the full list, so a new entry in kBars needs its own
  // list here: 5,000 would otherwise run 100,000 bars under a 5,000 label.
  return n == 1'000 ? k1 : n == 10'000 ? k10 : all;
}

// The page's usual parameters for the kinds without defaults.
IndicatorParams usual_params(std::string_view kind) {
  // These periods are passed by name as p1, p2 and so on; for the other kinds the empty set leaves
  // the choice to the defaults in the kind functions.
  if (kind == "MA") return {{"p1", 5}, {"p2", 10}, {"p3", 20}, {"p4", 60}};
  if (kind == "EMA") return {{"p1", 12}, {"p2", 26}};
  return {};
}

// The build named by the benchmark's second argument, for as long as it lives; false
// (and the benchmark skipped) when the processor lacks it.
struct UseIsa {
  // Reads the build from argument 1 because the registrations list the bars first and the isa
  // second. A benchmark registered without an isa argument must not make a UseIsa.
  explicit UseIsa(benchmark::State& state, int arg = 1) : isa(static_cast<simd::Isa>(state.range(arg))), use(isa) {
    // SkipWithError marks the run as skipped but does not leave the function, so callers test
    // runs() and return before their timing loop.
    if (static_cast<int>(isa) > static_cast<int>(simd::best_isa())) state.SkipWithError("not on this processor");
  }
  bool runs() const { return static_cast<int>(isa) <= static_cast<int>(simd::best_isa()); }
  // Must stay declared before `use`: members are initialised in order of declaration, and `use` is
  // constructed from isa.
  simd::Isa isa;
  simd::ScopedIsa use;
};

// Reports bars as the items, so the library's items per second reads as bars per second: 500
// iterations over 1,000 bars count as 500,000 items. Called after the loop, when the iteration
// count is final.
void per_bar(benchmark::State& state, std::size_t n) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

// As in a command call: each request's arrays and points come from scratch memory that
// the next request reuses (the first touch of that memory is the call's, measured by
// the all54 benchmarks).
template <class F>
void per_request(benchmark::State& state, std::size_t n, F f) {
  // Lives outside the loop so that later iterations find the memory already obtained by earlier
  // ones.
  ScratchArena scratch;
  for (auto _ : state) {
    {
      // The inner block ends the scope before the arena is reset. The result of f() is a temporary
      // that dies at the end of its statement, so no array made by f is still alive when its
      // memory is handed back.
      const ScopedScratch use(scratch);
      benchmark::DoNotOptimize(f());
    }
    // Inside the timed loop, so the cost of the reset counts toward the figure.
    scratch.reset();
  }
  per_bar(state, n);
}

// Times one kind from its parameters to finished series. The price columns and the request are
// made before the loop, so neither the split into columns nor the building of strings is measured.
void kind(benchmark::State& state, std::string_view name) {
  const UseIsa isa(state);
  if (!isa.runs()) return;
  const CandleList& b = bars(static_cast<std::size_t>(state.range(0)));
  const PriceColumns cols(b);
  const IndicatorRequest r{"id", std::string(name), "main", usual_params(name)};
  per_request(state, b.size(), [&] { return compute_indicator(b, cols, r, "#089981", "#f23645"); });
}

// As kind, but f gets the columns alone and returns bare values: the gap between a kind/ figure
// and its kernel/ figure is about what parameters, labels and points cost.
template <class F>
void kernel(benchmark::State& state, F f) {
  const UseIsa isa(state);
  if (!isa.runs()) return;
  const CandleList& b = bars(static_cast<std::size_t>(state.range(0)));
  const PriceColumns cols(b);
  per_request(state, b.size(), [&] { return f(cols); });
}

// One request per kind, as the page would send them.
std::vector<IndicatorRequest> all_kinds() {
  std::vector<IndicatorRequest> requests;
  // Taken from the registry, so a newly registered kind joins these benchmarks by itself. A kind
  // that has no defaults also needs an entry in usual_params.
  for (const auto& k : indicator_kinds())
    requests.push_back({"ind_" + std::string(k.name), std::string(k.name), "main", usual_params(k.name)});
  return requests;
}

// One call with all 54 kinds and its answer, with the answer's size in MB as `counter`.
template <class Answer>
void all_kinds_answered(benchmark::State& state, const char* counter, Answer answer) {
  // Unlike per_request, this opens no scratch scope and passes the candles rather than ready
  // columns, so whatever the answer function derives from them or allocates is part of the time.
  const UseIsa isa(state);
  if (!isa.runs()) return;
  const CandleList& b = bars(static_cast<std::size_t>(state.range(0)));
  const auto requests = all_kinds();
  // Kept outside the loop because the text dies with its iteration. The input is the same each
  // time, so the last size stands for all; 2,500,000 bytes are shown as 2.5.
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Declared inside the loop, so freeing the text is timed along with making it.
    const std::string text = answer(b, requests, "#089981", "#f23645");
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  per_bar(state, b.size());
  state.counters[counter] = static_cast<double>(bytes) / 1e6;
}

void all_kinds_with_json(benchmark::State& state) {
  all_kinds_answered(state, "json_MB", [](auto&&... a) { return indicator_answer_json(a...); });
}
// The same call answered in columns, the form the page asks for.
void all_kinds_with_columns(benchmark::State& state) {
  all_kinds_answered(state, "columns_MB", [](auto&&... a) { return indicator_answer_in_columns(a...); });
}

// Runs the same requests as the two benchmarks above but writes no text, so the difference to them
// is roughly the price of the JSON or the columns.
void all_kinds_series_only(benchmark::State& state) {
  const UseIsa isa(state);
  if (!isa.runs()) return;
  const CandleList& b = bars(static_cast<std::size_t>(state.range(0)));
  const auto requests = all_kinds();
  for (auto _ : state) benchmark::DoNotOptimize(run_indicator_requests(b, requests, "#089981", "#f23645"));
  per_bar(state, b.size());
}

// The other half of the split: the series are computed once before the loop, and just the writing
// is timed. The results are reused by each iteration, so they are made without a scratch scope
// that could end before them.
void json_only(benchmark::State& state) {
  const UseIsa isa(state);
  if (!isa.runs()) return;
  const CandleList& b = bars(static_cast<std::size_t>(state.range(0)));
  const auto requests = all_kinds();
  const auto results = run_indicator_requests(b, requests, "#089981", "#f23645");
  // Counted before timing starts; the total lets the time be read per point as well as per bar,
  // since bars without a finite value have no point.
  std::size_t points = 0;
  for (const auto& r : results)
    for (const auto& s : r.series) points += points_of(s).size();
  for (auto _ : state) benchmark::DoNotOptimize(write_indicator_results(results, b));
  per_bar(state, b.size());
  state.counters["points"] = static_cast<double>(points);
}

// The first benchmark argument, read as range(0). The sizes have to be ones that bars() knows.
const std::vector<std::int64_t> kBars = {1'000, 10'000, 100'000};
// The second argument, cast straight to simd::Isa. UseIsa compares these numbers with best_isa(),
// so they must rise with the capability of the build.
const std::vector<std::int64_t> kIsas = {0, 1, 2};

#ifdef QUORVEL_WITH_TALIB
// TA-Lib's equivalents of the standard kernels with the same periods, into buffers made
// once (so its figures leave out the allocation that ours include).
struct TalibOut {
  // Three buffers because the calls below write at most three lines, as for the bands and MACD.
  // One value per bar is enough room: TA-Lib packs its output from index 0 and reports in `begin`
  // which bar that first value belongs to.
  explicit TalibOut(std::size_t n) : a(n), b(n), c(n) {}
  std::vector<double> a, b, c;
  int begin = 0, count = 0;
};

// TA_Initialize has to run before the other TA-Lib calls. The lambdas capture nothing, so they
// convert to the plain function pointers of the table.
void register_talib() {
  TA_Initialize();
  using Call = void (*)(const PriceColumns&, TalibOut&);
  // The names repeat those of the kernels table, so talib/SMA20 can be set beside kernel/SMA20;
  // rename both together. TA-Lib's end index is inclusive, hence size() - 1 in the calls: 1,000
  // bars run from 0 to 999.
  const struct {
    const char* name;
    Call f;
  } calls[] = {
      {"SMA20", [](const PriceColumns& c,
                   TalibOut& o) { TA_SMA(0, int(c.size()) - 1, c.closes.data(), 20, &o.begin, &o.count, o.a.data()); }},
      {"EMA20", [](const PriceColumns& c,
                   TalibOut& o) { TA_EMA(0, int(c.size()) - 1, c.closes.data(), 20, &o.begin, &o.count, o.a.data()); }},
      {"WMA20", [](const PriceColumns& c,
                   TalibOut& o) { TA_WMA(0, int(c.size()) - 1, c.closes.data(), 20, &o.begin, &o.count, o.a.data()); }},
      {"BOLL20",
       [](const PriceColumns& c, TalibOut& o) {
         // The two 2s are the multipliers above and below the average, matching the single mult of
         // bollinger_bands; the lines come out as upper, middle, lower.
         TA_BBANDS(0, int(c.size()) - 1, c.closes.data(), 20, 2, 2, TA_MAType_SMA, &o.begin, &o.count, o.a.data(),
                   o.b.data(), o.c.data());
       }},
      {"RSI14", [](const PriceColumns& c,
                   TalibOut& o) { TA_RSI(0, int(c.size()) - 1, c.closes.data(), 14, &o.begin, &o.count, o.a.data()); }},
      {"STOCH14",
       [](const PriceColumns& c, TalibOut& o) {
         // Window 14, then two simple averages of 3, the lengths our stoch_lines call is given.
         TA_STOCH(0, int(c.size()) - 1, c.highs.data(), c.lows.data(), c.closes.data(), 14, 3, TA_MAType_SMA, 3,
                  TA_MAType_SMA, &o.begin, &o.count, o.a.data(), o.b.data());
       }},
      {"WILLR14",
       [](const PriceColumns& c, TalibOut& o) {
         TA_WILLR(0, int(c.size()) - 1, c.highs.data(), c.lows.data(), c.closes.data(), 14, &o.begin, &o.count,
                  o.a.data());
       }},
      {"CCI20",
       [](const PriceColumns& c, TalibOut& o) {
         TA_CCI(0, int(c.size()) - 1, c.highs.data(), c.lows.data(), c.closes.data(), 20, &o.begin, &o.count,
                o.a.data());
       }},
      {"MOM10", [](const PriceColumns& c,
                   TalibOut& o) { TA_MOM(0, int(c.size()) - 1, c.closes.data(), 10, &o.begin, &o.count, o.a.data()); }},
      {"ROC12", [](const PriceColumns& c,
                   TalibOut& o) { TA_ROC(0, int(c.size()) - 1, c.closes.data(), 12, &o.begin, &o.count, o.a.data()); }},
      {"ATR14",
       [](const PriceColumns& c, TalibOut& o) {
         TA_ATR(0, int(c.size()) - 1, c.highs.data(), c.lows.data(), c.closes.data(), 14, &o.begin, &o.count,
                o.a.data());
       }},
      {"ADX14",
       [](const PriceColumns& c, TalibOut& o) {
         TA_ADX(0, int(c.size()) - 1, c.highs.data(), c.lows.data(), c.closes.data(), 14, &o.begin, &o.count,
                o.a.data());
       }},
      {"ADX14_3LINES",
       [](const PriceColumns& c, TalibOut& o) {
         const int e = int(c.size()) - 1;
         // TA-Lib has a separate function for each of the three lines, whereas our adx_lines
         // answers them in one call; this entry makes the comparison fair for a caller who needs
         // all three. Each call overwrites begin and count, which are not read here.
         TA_ADX(0, e, c.highs.data(), c.lows.data(), c.closes.data(), 14, &o.begin, &o.count, o.a.data());
         TA_PLUS_DI(0, e, c.highs.data(), c.lows.data(), c.closes.data(), 14, &o.begin, &o.count, o.b.data());
         TA_MINUS_DI(0, e, c.highs.data(), c.lows.data(), c.closes.data(), 14, &o.begin, &o.count, o.c.data());
       }},
      {"AROON14",
       [](const PriceColumns& c, TalibOut& o) {
         // TA-Lib writes the down line first, so o.a holds down and o.b holds up.
         TA_AROON(0, int(c.size()) - 1, c.highs.data(), c.lows.data(), 14, &o.begin, &o.count, o.a.data(), o.b.data());
       }},
      {"OBV",
       [](const PriceColumns& c, TalibOut& o) {
         TA_OBV(0, int(c.size()) - 1, c.closes.data(), c.volumes.data(), &o.begin, &o.count, o.a.data());
       }},
      {"AD",
       [](const PriceColumns& c, TalibOut& o) {
         TA_AD(0, int(c.size()) - 1, c.highs.data(), c.lows.data(), c.closes.data(), c.volumes.data(), &o.begin,
               &o.count, o.a.data());
       }},
      {"MFI14",
       [](const PriceColumns& c, TalibOut& o) {
         TA_MFI(0, int(c.size()) - 1, c.highs.data(), c.lows.data(), c.closes.data(), c.volumes.data(), 14, &o.begin,
                &o.count, o.a.data());
       }},
      {"MACD",
       [](const PriceColumns& c, TalibOut& o) {
         // The histogram, which our MACD entry returns, is the third output, o.c.
         TA_MACD(0, int(c.size()) - 1, c.closes.data(), 12, 26, 9, &o.begin, &o.count, o.a.data(), o.b.data(),
                 o.c.data());
       }},
      {"TRUE_RANGE",
       [](const PriceColumns& c, TalibOut& o) {
         TA_TRANGE(0, int(c.size()) - 1, c.highs.data(), c.lows.data(), c.closes.data(), &o.begin, &o.count,
                   o.a.data());
       }},
      {"DEMA20",
       [](const PriceColumns& c, TalibOut& o) {
         TA_DEMA(0, int(c.size()) - 1, c.closes.data(), 20, &o.begin, &o.count, o.a.data());
       }},
      {"TEMA20",
       [](const PriceColumns& c, TalibOut& o) {
         TA_TEMA(0, int(c.size()) - 1, c.closes.data(), 20, &o.begin, &o.count, o.a.data());
       }},
      {"KAMA10",
       [](const PriceColumns& c, TalibOut& o) {
         // TA-Lib takes the period alone and fixes the fast and slow lengths at 2 and 30, the
         // values our kama_values call passes explicitly.
         TA_KAMA(0, int(c.size()) - 1, c.closes.data(), 10, &o.begin, &o.count, o.a.data());
       }},
      {"STDDEV20",
       [](const PriceColumns& c, TalibOut& o) {
         // The 1 is the multiplier on the deviation, so the plain deviation comes out.
         TA_STDDEV(0, int(c.size()) - 1, c.closes.data(), 20, 1, &o.begin, &o.count, o.a.data());
       }},
      {"LINREG25",
       [](const PriceColumns& c, TalibOut& o) {
         TA_LINEARREG(0, int(c.size()) - 1, c.closes.data(), 25, &o.begin, &o.count, o.a.data());
       }},
      {"UO",
       [](const PriceColumns& c, TalibOut& o) {
         TA_ULTOSC(0, int(c.size()) - 1, c.highs.data(), c.lows.data(), c.closes.data(), 7, 14, 28, &o.begin, &o.count,
                   o.a.data());
       }},
      {"TRIX15",
       [](const PriceColumns& c, TalibOut& o) {
         TA_TRIX(0, int(c.size()) - 1, c.closes.data(), 15, &o.begin, &o.count, o.a.data());
       }},
      {"STOCHRSI",
       [](const PriceColumns& c, TalibOut& o) {
         // TA-Lib smooths once here, with length 3, while our stoch_rsi_lines is passed two
         // lengths of 3, so the two entries do not do quite the same work.
         TA_STOCHRSI(0, int(c.size()) - 1, c.closes.data(), 14, 14, 3, TA_MAType_SMA, &o.begin, &o.count, o.a.data(),
                     o.b.data());
       }},
      {"HIGHEST14",
       [](const PriceColumns& c, TalibOut& o) {
         TA_MAX(0, int(c.size()) - 1, c.highs.data(), 14, &o.begin, &o.count, o.a.data());
       }},
  };
  // The lambda copies the function pointer out of k: the table is a local that is gone by the time
  // the benchmarks run. The temporary name string lasts until the registration statement ends,
  // which is long enough.
  for (const auto& k : calls)
    benchmark::RegisterBenchmark((std::string("talib/") + k.name).c_str(),
                                 [f = k.f](benchmark::State& state) {
                                   const CandleList& b = bars(static_cast<std::size_t>(state.range(0)));
                                   const PriceColumns cols(b);
                                   // Made before the loop and overwritten by each iteration, so no
                                   // allocation is timed.
                                   TalibOut out(b.size());
                                   for (auto _ : state) {
                                     f(cols, out);
                                     // Lets the buffer's address escape; together with the clobber
                                     // after it, the compiler must treat the written values as
                                     // read and cannot drop the work.
                                     benchmark::DoNotOptimize(out.a.data());
                                     benchmark::ClobberMemory();
                                   }
                                   per_bar(state, b.size());
                                 })
        ->ArgsProduct({kBars})
        ->ArgNames({"bars"});
}
#endif

// Registers the benchmarks while the program's globals are being initialised, before main. It
// reads kBars and kIsas, so they must stay defined above it in this file; indicator_kinds() must
// also be usable that early.
const int registered = [] {
  // The name is bound as the extra argument of `kind`. Three sizes by three builds give nine runs
  // per kind, with names such as kind/MA/bars:1000/isa:0.
  for (const auto& k : indicator_kinds())
    benchmark::RegisterBenchmark(("kind/" + std::string(k.name)).c_str(), kind, k.name)
        ->ArgsProduct({kBars, kIsas})
        ->ArgNames({"bars", "isa"});
  // Each entry returns one array even when its function computes several lines; the other lines
  // are still computed and freed within the timing. ADX14 and ADX14_3LINES therefore do the same
  // work under two names, one for each TA-Lib entry.
  const struct {
    const char* name;
    Values (*f)(const PriceColumns&);
  } kernels[] = {
      {"SMA20", [](const PriceColumns& c) { return sma(c.closes, 20); }},
      {"EMA20", [](const PriceColumns& c) { return ema(c.closes, 20); }},
      {"WMA20", [](const PriceColumns& c) { return wma(c.closes, 20); }},
      {"BOLL20", [](const PriceColumns& c) { return bollinger_bands(c.closes, 20, 2).upper; }},
      {"RSI14", [](const PriceColumns& c) { return rsi_wilder(c.closes, 14); }},
      {"STOCH14", [](const PriceColumns& c) { return stoch_lines(c, 14, 3, 3).second; }},
      {"WILLR14", [](const PriceColumns& c) { return willr_values(c, 14); }},
      {"CCI20", [](const PriceColumns& c) { return cci_values(c, 20); }},
      {"MOM10", [](const PriceColumns& c) { return mom_values(c.closes, 10); }},
      {"ROC12", [](const PriceColumns& c) { return roc_values(c.closes, 12); }},
      {"ATR14", [](const PriceColumns& c) { return atr_rma(c, 14); }},
      {"ADX14", [](const PriceColumns& c) { return adx_lines(c, 14).adx; }},
      {"AROON14", [](const PriceColumns& c) { return aroon_lines(c, 14).up; }},
      {"OBV", [](const PriceColumns& c) { return obv_values(c); }},
      {"AD", [](const PriceColumns& c) { return ad_values(c); }},
      {"MFI14", [](const PriceColumns& c) { return mfi_values(c, 14); }},
      {"MACD", [](const PriceColumns& c) { return macd_lines(c.closes, 12, 26, 9).hist; }},
      {"SMMA14", [](const PriceColumns& c) { return smma(c.closes, 14); }},
      {"TRUE_RANGE", [](const PriceColumns& c) { return true_range(c); }},
      {"DEMA20", [](const PriceColumns& c) { return dema_values(c.closes, 20); }},
      {"TEMA20", [](const PriceColumns& c) { return tema_values(c.closes, 20); }},
      {"KAMA10", [](const PriceColumns& c) { return kama_values(c.closes, 10, 2, 30); }},
      {"STDDEV20", [](const PriceColumns& c) { return rolling_stdev(c.closes, 20); }},
      {"LINREG25", [](const PriceColumns& c) { return linreg_values(c.closes, 25); }},
      {"UO", [](const PriceColumns& c) { return uo_values(c, 7, 14, 28); }},
      {"TRIX15", [](const PriceColumns& c) { return trix_values(c.closes, 15); }},
      {"PPO", [](const PriceColumns& c) { return ppo_lines(c.closes, 12, 26, 9).hist; }},
      {"CMF20", [](const PriceColumns& c) { return cmf_values(c, 20); }},
      {"CHOP14", [](const PriceColumns& c) { return chop_values(c, 14); }},
      {"STOCHRSI", [](const PriceColumns& c) { return stoch_rsi_lines(c.closes, 14, 14, 3, 3).second; }},
      {"HIGHEST14", [](const PriceColumns& c) { return window_highest(c.highs, 14); }},
      {"ADX14_3LINES", [](const PriceColumns& c) { return adx_lines(c, 14).minus_di; }},
      {"ALMA9", [](const PriceColumns& c) { return alma_values(c.closes, 9, 0.85, 6); }},
      {"VWMA20", [](const PriceColumns& c) { return vwma_values(c, 20); }},
      {"VR26", [](const PriceColumns& c) { return vr_lines(c, 26, 6).vr; }},
      {"SMA_STDDEV20", [](const PriceColumns& c) { return sma_and_stdev(c.closes, 20).deviation; }},
      {"KC20", [](const PriceColumns& c) { return keltner_channels(c, 20, 2).upper; }},
      {"MA4",
       [](const PriceColumns& c) {
         // The periods usual_params gives to MA. All four averages are computed side by side and
         // the one over 60 bars is returned; indexing the returned vector copies that array, and
         // the copy is timed too.
         const Period p[] = {5, 10, 20, 60};
         return sma_each(c.closes, p)[3];
       }},
      {"BIAS3",
       [](const PriceColumns& c) {
         // Three periods in one call, with the 24-bar line returned to stand for the result.
         const Period p[] = {6, 12, 24};
         return bias_each(c.closes, p)[2];
       }},
  };
  // The kernels as they were before they ran several windows or bars at once
  // (tests/previous_kernels.*), for the ratio of each build to them.
  const struct {
    // Names and parameters repeat entries of the kernels table, so before/X divides directly by
    // kernel/X. A changed period has to be changed in both tables.
    const char* name;
    Values (*f)(const PriceColumns&);
  } before[] = {
      {"SMA20", [](const PriceColumns& c) { return previous::sma(c.closes, 20); }},
      {"EMA20", [](const PriceColumns& c) { return previous::ema(c.closes, 20); }},
      {"SMMA14", [](const PriceColumns& c) { return previous::smma(c.closes, 14); }},
      {"WMA20", [](const PriceColumns& c) { return previous::wma(c.closes, 20); }},
      {"STDDEV20", [](const PriceColumns& c) { return previous::rolling_stdev(c.closes, 20); }},
      {"HIGHEST14", [](const PriceColumns& c) { return previous::window_highest(c.highs, 14); }},
      {"LINREG25", [](const PriceColumns& c) { return previous::linreg_values(c.closes, 25); }},
      {"TRUE_RANGE", [](const PriceColumns& c) { return previous::true_range(c); }},
      {"RSI14", [](const PriceColumns& c) { return previous::rsi_wilder(c.closes, 14); }},
      {"ALMA9", [](const PriceColumns& c) { return previous::alma_values(c.closes, 9, 0.85, 6); }},
      {"KAMA10", [](const PriceColumns& c) { return previous::kama_values(c.closes, 10, 2, 30); }},
      {"VWMA20", [](const PriceColumns& c) { return previous::vwma_values(c, 20); }},
      {"STOCHRSI", [](const PriceColumns& c) { return previous::stoch_rsi_lines(c.closes, 14, 14, 3, 3).second; }},
      {"CCI20", [](const PriceColumns& c) { return previous::cci_values(c, 20); }},
      {"MOM10", [](const PriceColumns& c) { return previous::mom_values(c.closes, 10); }},
      {"ROC12", [](const PriceColumns& c) { return previous::roc_values(c.closes, 12); }},
      {"UO", [](const PriceColumns& c) { return previous::uo_values(c, 7, 14, 28); }},
      {"AROON14", [](const PriceColumns& c) { return previous::aroon_lines(c, 14).up; }},
      {"OBV", [](const PriceColumns& c) { return previous::obv_values(c); }},
      {"AD", [](const PriceColumns& c) { return previous::ad_values(c); }},
      {"CMF20", [](const PriceColumns& c) { return previous::cmf_values(c, 20); }},
      {"MFI14", [](const PriceColumns& c) { return previous::mfi_values(c, 14); }},
      {"VR26", [](const PriceColumns& c) { return previous::vr_lines(c, 26, 6).vr; }},
      {"ADX14_3LINES", [](const PriceColumns& c) { return previous::adx_lines(c, 14).minus_di; }},
      {"CHOP14", [](const PriceColumns& c) { return previous::chop_values(c, 14); }},
  };
  // Registered with sizes alone, so there is no isa argument to read: these call per_request
  // directly instead of going through kernel(), which would ask for range(1). The scratch memory
  // is handled the same way, which keeps the ratio about the computation.
  for (const auto& k : before)
    benchmark::RegisterBenchmark((std::string("before/") + k.name).c_str(),
                                 [f = k.f](benchmark::State& state) {
                                   const CandleList& b = bars(static_cast<std::size_t>(state.range(0)));
                                   const PriceColumns cols(b);
                                   per_request(state, b.size(), [&] { return f(cols); });
                                 })
        ->ArgsProduct({kBars})
        ->ArgNames({"bars"});
  // Goes through kernel(), which selects the build from the second argument and skips those the
  // processor lacks.
  for (const auto& k : kernels)
    benchmark::RegisterBenchmark((std::string("kernel/") + k.name).c_str(),
                                 [f = k.f](benchmark::State& s) { kernel(s, f); })
        ->ArgsProduct({kBars, kIsas})
        ->ArgNames({"bars", "isa"});
  // Points of one line, every bar with a value.
  benchmark::RegisterBenchmark("points",
                               [](benchmark::State& state) {
                                 const UseIsa isa(state);
                                 if (!isa.runs()) return;
                                 const CandleList& b = bars(static_cast<std::size_t>(state.range(0)));
                                 const PriceColumns cols(b);
                                 // The closes serve as ready-made values, so this times the making
                                 // of points with no indicator computed first.
                                 per_request(state, b.size(), [&] { return series_points(cols.times, cols.closes); });
                               })
      ->ArgsProduct({kBars, kIsas})
      ->ArgNames({"bars", "isa"});
  using Whole = void (*)(benchmark::State&);
  // A pointer type common to the four functions, so one loop registers them. Reading the four
  // together splits a whole call into computing the series and writing the answer.
  const std::pair<const char*, Whole> wholes[] = {{"all54/series_and_json", all_kinds_with_json},
                                                  {"all54/series_and_columns", all_kinds_with_columns},
                                                  {"all54/series_only", all_kinds_series_only},
                                                  {"all54/json_only", json_only}};
  // Run at 10,000 bars for each build, and shown in milliseconds because a run covers all the
  // kinds at once.
  for (const auto& [name, f] : wholes)
    benchmark::RegisterBenchmark(name, f)
        ->ArgsProduct({{10'000}, kIsas})
        ->ArgNames({"bars", "isa"})
        ->Unit(benchmark::kMillisecond);
#ifdef QUORVEL_WITH_TALIB
  // Compiled in together with its definition above, under the same macro.
  register_talib();
#endif
  // The value carries no meaning; it gives the constant something to be initialised with, which is
  // what makes the lambda run.
  return 0;
}();

}  // namespace
