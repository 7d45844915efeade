// Instrument codes found in pasted free text: Hong Kong and US codes first, then A-share
// codes, each kept once in order of first appearance.

export type CodeExchange = 'HK' | 'US' | 'SH' | 'SZ' | 'BJ';

export interface ExtractedCode {
  ticker: string;
  exchange: CodeExchange;
  thscode: string;
}

export interface ExtractedCodes {
  items: ExtractedCode[];
  duplicateCount: number;
}

const SH_PREFIXES = ['60', '68', '51', '56', '58', '11'];
const SZ_PREFIXES = ['00', '30', '15', '16', '12'];
const BJ_PREFIXES = ['43', '83', '87', '92'];

// The market of a bare six-digit A-share code, or null when its first two digits name none.
export function inferExchange(code: string): 'SH' | 'SZ' | 'BJ' | null {
  const head = code.slice(0, 2);
  if (SH_PREFIXES.includes(head)) return 'SH';
  if (SZ_PREFIXES.includes(head)) return 'SZ';
  if (BJ_PREFIXES.includes(head)) return 'BJ';
  return null;
}

const BLANK = '[ \\t\\u3000]*';
// "700.HK" or "aapl.us", standing alone.
const HK_US = new RegExp(`(?<![A-Za-z0-9])(?:(\\d{1,5})${BLANK}\\.${BLANK}HK|([A-Za-z][A-Za-z0-9-]{0,6})${BLANK}\\.${BLANK}US)(?![A-Za-z0-9])`, 'gi');
// "600519", "SH600519", "sh.600519" or "600519.SH".
const A_SHARE = new RegExp(`(?<![A-Za-z0-9])(?:(SH|SZ|BJ)${BLANK}\\.?${BLANK})?(\\d{6})(?!\\d)(?:${BLANK}\\.${BLANK}(SH|SZ|BJ))?`, 'gi');

export function extractStockCodes(text: string): ExtractedCodes {
  const items: ExtractedCode[] = [];
  const seen = new Set<string>();
  let duplicateCount = 0;
  const keep = (ticker: string, exchange: CodeExchange) => {
    const thscode = `${ticker}.${exchange}`;
    if (seen.has(thscode)) {
      duplicateCount++;
      return;
    }
    seen.add(thscode);
    items.push({ ticker, exchange, thscode });
  };

  for (const m of text.matchAll(HK_US)) {
    if (m[1] !== undefined) keep(m[1].padStart(5, '0'), 'HK');
    else keep(m[2].toUpperCase(), 'US');
  }
  for (const m of text.matchAll(A_SHARE)) {
    const code = m[2];
    const exchange = (m[3] ?? m[1])?.toUpperCase() as 'SH' | 'SZ' | 'BJ' | undefined;
    const market = exchange ?? inferExchange(code);
    if (market) keep(code, market);
  }
  return { items, duplicateCount };
}
