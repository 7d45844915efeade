import type { TickerInfo } from '../../types';
import type { ExtractedCode } from './extractStockCodes';

const EXCHANGE_NAMES: Record<string, string> = { HK: 'HKEX', SH: 'SSE', SZ: 'SZSE', BJ: 'BSE' };

// The record of a code that the search could not resolve.
export function fallbackTicker(code: ExtractedCode): TickerInfo {
  const { ticker, exchange } = code;
  const head = ticker.slice(0, 2);
  let asset = '股票';
  if (exchange === 'HK') asset = '港股';
  else if (exchange === 'US') asset = '美股';
  else if (['51', '56', '58', '15', '16'].includes(head)) asset = 'ETF';
  else if (head === '11' || head === '12') asset = '转债';
  return {
    thscode: code.thscode,
    ticker,
    name: ticker,
    exchange: EXCHANGE_NAMES[exchange] ?? 'US',
    asset_type: asset,
    currency: exchange === 'HK' ? 'HKD' : exchange === 'US' ? 'USD' : 'CNY',
  };
}

// The search result for a code: the same code, else the same ticker, else none.
export function pickResult(code: ExtractedCode, results: readonly TickerInfo[]): TickerInfo | undefined {
  if (!Array.isArray(results)) return undefined;
  const wanted = code.thscode.toUpperCase();
  return results.find((r) => typeof r?.thscode === 'string' && r.thscode.toUpperCase() === wanted) ?? results.find((r) => r?.ticker === code.ticker);
}

// Resolves codes through the search, `width` at a time, keeping their order.
export async function resolveCodes(codes: readonly ExtractedCode[], search: (query: string) => Promise<TickerInfo[]>, width = 8): Promise<TickerInfo[]> {
  const out: TickerInfo[] = new Array(codes.length);
  let next = 0;
  const worker = async () => {
    while (next < codes.length) {
      const at = next++;
      const code = codes[at];
      let found: TickerInfo | undefined;
      try {
        found = pickResult(code, await search(code.ticker));
      } catch {
        found = undefined;
      }
      out[at] = found ?? fallbackTicker(code);
    }
  };
  await Promise.all(Array.from({ length: Math.min(width, codes.length) }, worker));
  return out;
}
