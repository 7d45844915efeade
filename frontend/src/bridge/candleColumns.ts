// The candle answer in columns ("get_candles" with format "columns"): the answer's head as
// in the JSON form, and in place of `candles` one list per candle key (`date_ms` left out
// when every bar's is its time times 1000). Read back into the same candles as the JSON
// answer.

import type { Candle, CandlesResponse } from '../types';
import { BAD_ANSWER_TEXT } from './transport';

const KEYS = ['time', 'open', 'high', 'low', 'close', 'volume', 'turnover'] as const;

export type CandleColumns = Record<(typeof KEYS)[number], number[]> & { date_ms?: number[] };

type CandlesAnswer = Omit<CandlesResponse, 'candles'> & ({ candles: Candle[] } | { columns: CandleColumns });

// Either form of the answer as the page keeps it; columns of unequal lengths are refused.
export function candlesResponseOf(answer: CandlesAnswer): CandlesResponse {
  if (!answer || typeof answer !== 'object' || !('columns' in answer)) return answer as CandlesResponse;
  const { columns, ...head } = answer;
  const n = Array.isArray(columns?.time) ? columns.time.length : -1;
  if (!KEYS.every((k) => Array.isArray(columns[k]) && columns[k].length === n)) throw BAD_ANSWER_TEXT;
  const { time, date_ms, open, high, low, close, volume, turnover } = columns;
  if (date_ms !== undefined && !(Array.isArray(date_ms) && date_ms.length === n)) throw BAD_ANSWER_TEXT;
  const candles: Candle[] = new Array(n);
  for (let i = 0; i < n; i++) {
    const t = time[i];
    candles[i] = {
      time: t,
      date_ms: date_ms ? date_ms[i] : t * 1000,
      open: open[i],
      high: high[i],
      low: low[i],
      close: close[i],
      volume: volume[i],
      turnover: turnover[i],
    };
  }
  return { ...head, candles };
}
