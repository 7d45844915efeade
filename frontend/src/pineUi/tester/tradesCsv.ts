// The order list of a strategy report as CSV (written with a byte-order mark by the
// caller), and its file name.

import { tradeDateOf } from '../../kit/tradingTime';
import type { StrategyOrder } from '../../pine/pineTypes';

export const CSV_HEADER = 'ID,OrderID,Side,Date,Price,Qty,Commission,PnL,Comment';
export const CSV_TYPE = 'text/csv;charset=utf-8;';

// Script texts must not reach a spreadsheet as formulas: a text starting with one of these
// is written with a leading apostrophe. Numbers are written by us and stay numbers.
const FORMULA_START = /^[=+\-@\t\r]/;

export function neutralised(text: string): string {
  return FORMULA_START.test(text) ? `'${text}` : text;
}

const quoted = (text: string) => `"${neutralised(text).replace(/"/g, '""')}"`;

export function tradesCsv(trades: readonly StrategyOrder[]): string {
  const lines = trades.map((t) =>
    [
      t.id,
      quoted(t.orderId),
      t.side,
      tradeDateOf(t.time),
      t.price.toFixed(4),
      t.qty.toFixed(4),
      t.commission.toFixed(2),
      t.pnl === undefined ? '' : t.pnl.toFixed(2),
      quoted(t.comment ?? ''),
    ].join(','),
  );
  return [CSV_HEADER, ...lines].join('\n');
}

// "{title}_trades.csv" with the title cleaned of what a file system refuses or reads as
// a path: separators, reserved and control characters become "_", leading and trailing
// blanks and dots go, and it is cut to 80 characters.
export function tradesFileName(title: string): string {
  const cleaned = Array.from(title.replace(/[\\/:*?"<>|\u0000-\u001f\u007f]/g, '_'))
    .slice(0, 80)
    .join('')
    .replace(/^[\s.]+|[\s.]+$/g, '');
  return `${cleaned || 'strategy'}_trades.csv`;
}
