#include "providers/sina_global/global_instruments.hpp"

#include <string>

#include "market/market.hpp"
#include "providers/wire/table_search.hpp"

namespace quorvel {

namespace {

using sv = std::string_view;
constexpr sv a1[] = {"GOLD", "XAU", "XAUUSD", "黄金", "伦敦金", "现货黄金", "金价"};
constexpr sv a2[] = {"SILVER", "XAG", "XAGUSD", "白银", "伦敦银", "现货白银"};
constexpr sv a3[] = {"GC", "COMEX黄金", "纽约金", "美黄金", "黄金期货"};
constexpr sv a4[] = {"SI", "COMEX白银", "纽约银", "白银期货"};
constexpr sv a5[] = {"CL", "WTI", "USOIL", "原油", "美原油", "石油"};
constexpr sv a6[] = {"OIL", "BRENT", "UKOIL", "布油", "布伦特原油"};
constexpr sv a7[] = {"HG", "COPPER", "铜", "美铜", "期铜"};
constexpr sv a8[] = {"NG", "NATGAS", "天然气"};
constexpr sv a9[] = {"USDCNY", "USD/CNY", "美元人民币", "汇率", "美元兑人民币"};
constexpr sv a10[] = {"USDCNH", "USD/CNH", "离岸人民币", "CNH"};
constexpr sv a11[] = {"EURUSD", "EUR/USD", "欧美", "欧元美元", "欧元"};
constexpr sv a12[] = {"USDJPY", "USD/JPY", "美日", "美元日元", "日元"};
constexpr sv a13[] = {"JPYCNY", "JPY/CNY", "日元人民币"};
constexpr sv a14[] = {"HKDCNY", "HKD/CNY", "港元人民币", "港币"};
constexpr sv a15[] = {"GBPUSD", "GBP/USD", "镑美", "英镑"};
constexpr sv a16[] = {"AUDUSD", "AUD/USD", "澳美", "澳元"};
constexpr sv a17[] = {"EURCNY", "EUR/CNY", "欧元人民币"};
constexpr sv a18[] = {"DXY", "DINIW", "美元指数", "USDX"};

}  // namespace

const std::array<GlobalInstrument, 18> GLOBAL_INSTRUMENTS = {{
    {"XAUUSD.METAL", "XAUUSD", "伦敦现货黄金 (XAU/USD)", "SPOT", "metal", "USD", "hf_XAU", "GC", a1, false},
    {"XAGUSD.METAL", "XAGUSD", "伦敦现货白银 (XAG/USD)", "SPOT", "metal", "USD", "hf_XAG", "SI", a2, false},
    {"GC.METAL", "GC", "COMEX 纽约黄金期货", "COMEX", "metal", "USD", "hf_GC", "GC", a3, false},
    {"SI.METAL", "SI", "COMEX 纽约白银期货", "COMEX", "metal", "USD", "hf_SI", "SI", a4, false},
    {"CL.METAL", "CL", "WTI 美国原油期货", "NYMEX", "commodity", "USD", "hf_CL", "CL", a5, false},
    {"OIL.METAL", "OIL", "布伦特原油期货", "ICE", "commodity", "USD", "hf_OIL", "OIL", a6, false},
    {"HG.METAL", "HG", "COMEX 美精铜", "COMEX", "metal", "USD", "hf_HG", "HG", a7, false},
    {"NG.METAL", "NG", "NYMEX 天然气期货", "NYMEX", "commodity", "USD", "hf_NG", "NG", a8, false},
    {"USDCNY.FX", "USDCNY", "美元 / 人民币 (在岸)", "FX", "forex", "CNY", "fx_susdcny", "fx_susdcny", a9, true},
    {"USDCNH.FX", "USDCNH", "美元 / 离岸人民币", "FX", "forex", "CNH", "fx_susdcnh", "fx_susdcnh", a10, true},
    {"EURUSD.FX", "EURUSD", "欧元 / 美元", "FX", "forex", "USD", "fx_seurusd", "fx_seurusd", a11, true},
    {"USDJPY.FX", "USDJPY", "美元 / 日元", "FX", "forex", "JPY", "fx_susdjpy", "fx_susdjpy", a12, true},
    {"JPYCNY.FX", "JPYCNY", "日元 / 人民币", "FX", "forex", "CNY", "fx_sjpycny", "fx_sjpycny", a13, true},
    {"HKDCNY.FX", "HKDCNY", "港元 / 人民币", "FX", "forex", "CNY", "fx_shkdcny", "fx_shkdcny", a14, true},
    {"GBPUSD.FX", "GBPUSD", "英镑 / 美元", "FX", "forex", "USD", "fx_sgbpusd", "fx_sgbpusd", a15, true},
    {"AUDUSD.FX", "AUDUSD", "澳元 / 美元", "FX", "forex", "USD", "fx_saudusd", "fx_saudusd", a16, true},
    {"EURCNY.FX", "EURCNY", "欧元 / 人民币", "FX", "forex", "CNY", "fx_seurcny", "fx_seurcny", a17, true},
    {"DINIW.FX", "DXY", "美元指数 (DXY)", "FX", "forex", "USD", "DINIW", "DINIW", a18, true},
}};

TickerInfo GlobalInstrument::ticker_info() const {
  return {std::string(thscode),  std::string(ticker),     std::string(name),
          std::string(exchange), std::string(asset_type), std::string(currency)};
}

const GlobalInstrument* global_instrument_for_code(std::string_view code) {
  const std::string c = normalize_code(code);
  for (const auto& row : GLOBAL_INSTRUMENTS)
    if (row.thscode == c) return &row;
  return nullptr;
}

std::vector<TickerInfo> search_global_instruments(std::string_view query) {
  std::vector<TickerInfo> out;
  const auto q = wire::table_query(query);
  if (!q) return out;
  for (const auto& row : GLOBAL_INSTRUMENTS)
    if (wire::table_row_matches(*q, row.ticker, row.name, row.aliases)) out.push_back(row.ticker_info());
  return out;
}

}  // namespace quorvel
