// Quotes and bars the back end made up from its demo series because no source answered:
// shown marked, and never the base of a distance while the chart holds real bars.

import type { QuoteSnapshot } from '../types';

export const DEMO_QUOTE_TITLE = '演示行情：行情数据源均不可用，此价格为演示数据';

const usable = (q: QuoteSnapshot | undefined): q is QuoteSnapshot => !!q && Number.isFinite(q.last_price) && q.last_price > 0;

// The last price to measure against: the quote's when it is live (or when the chart shows
// demo bars as well, or has none), else the chart's last close; null when neither exists.
export function referencePrice(quote: QuoteSnapshot | undefined, chartSource: string, lastClose: number | null): number | null {
  if (usable(quote) && (!quote.demo || chartSource === 'demo' || lastClose === null)) return quote.last_price;
  return lastClose;
}
