// How many decimals an instrument's prices carry, read from the prices themselves: the
// fewest decimals that write every sampled price exactly, at least 2, and at most what the
// price's size makes meaningful (about six significant digits), so that unrounded adjusted
// prices do not sprawl to eight places. A-shares read 2, ETFs 3, EURUSD 5, USDJPY 3.

const MIN_DECIMALS = 2;
const MAX_DECIMALS = 8;
const SAMPLE = 300;

function decimalsOf(price: number): number {
  for (let d = 0; d < MAX_DECIMALS; d++) {
    const scaled = price * 10 ** d;
    if (Math.abs(scaled - Math.round(scaled)) <= 1e-7 * Math.max(1, Math.abs(scaled))) return d;
  }
  return MAX_DECIMALS;
}

interface PriceBar {
  open: number;
  high: number;
  low: number;
  close: number;
}

export function pricePrecision(bars: readonly PriceBar[]): number {
  let observed = 0;
  let smallest = Infinity;
  for (let i = Math.max(0, bars.length - SAMPLE); i < bars.length; i++) {
    const b = bars[i];
    for (const p of [b.open, b.high, b.low, b.close]) {
      if (!Number.isFinite(p) || p === 0) continue;
      observed = Math.max(observed, decimalsOf(p));
      smallest = Math.min(smallest, Math.abs(p));
    }
  }
  if (smallest === Infinity) return MIN_DECIMALS;
  const meaningful = Math.ceil(-Math.log10(smallest)) + 5;
  return Math.max(MIN_DECIMALS, Math.min(observed, meaningful, MAX_DECIMALS));
}

const lastPrice = (bars: readonly PriceBar[]): number => {
  for (let i = bars.length - 1; i >= 0; i--) if (Number.isFinite(bars[i].close) && bars[i].close > 0) return bars[i].close;
  return NaN;
};

// The decimals of an instrument's quotes, from its market and tick: A-shares 2 (funds and
// ETFs 3), Hong Kong 2 (3 below HK$0.50, where the tick is 0.001 or 0.005), US stocks 2
// (4 below $1). Other markets (crypto, forex, metals, indices) write their prices exactly,
// so their decimals are read from the bars. Prices from some sources carry float noise or
// split-adjusted fractions, which must not widen the tick.
export function instrumentPrecision(code: string, bars: readonly PriceBar[]): number {
  const c = code.trim().toUpperCase();
  const dot = c.lastIndexOf('.');
  const head = dot < 0 ? c : c.slice(0, dot);
  const market = dot < 0 ? '' : c.slice(dot + 1);
  const last = lastPrice(bars);
  switch (market) {
    case 'SH':
      return head.startsWith('5') ? 3 : 2;
    case 'SZ':
      return /^1[568]/.test(head) ? 3 : 2;
    case 'BJ':
      return 2;
    case 'OF':
      return 3;
    case 'HK':
      return last < 0.5 ? 3 : 2;
    case 'US':
      return last < 1 ? 4 : 2;
    default:
      return pricePrecision(bars);
  }
}

export function formatPrice(value: number, decimals: number): string {
  return Number.isFinite(value) ? value.toFixed(decimals) : '--';
}

// Rounds to the instrument's decimals (for prices the user sets, such as alert thresholds).
export function roundPrice(value: number, decimals: number): number {
  return Number(value.toFixed(decimals));
}

// The library's price format for a series with these decimals.
export function priceFormatOf(decimals: number) {
  return { type: 'price' as const, precision: decimals, minMove: Number((10 ** -decimals).toFixed(decimals)) };
}
