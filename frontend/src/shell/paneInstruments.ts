import type { PaneState, SplitLayout } from '../store/sessionSlice';
import type { TickerInfo, WatchlistItem } from '../types';
import { tickerFromWatchlist } from '../store/sessionSlice';

export const PANE_COUNT: Readonly<Record<SplitLayout, number>> = { '1': 1, '2h': 2, '2v': 2, '4': 4 };

export interface PaneInstrument {
  symbol: TickerInfo;
  timeframe: string;
}

// Pane 0 shows the active instrument (its watchlist entry when listed); panes 1-3 the
// first, second and third other watchlist entries, falling back to the previous pane's
// instrument. A stored pane state wins.
export function paneInstruments(
  count: number,
  active: TickerInfo,
  watchlist: readonly WatchlistItem[],
  paneStates: Readonly<Record<number, PaneState>>,
): PaneInstrument[] {
  const listed = watchlist.find((w) => w.thscode === active.thscode);
  const others = watchlist.filter((w) => w.thscode !== active.thscode);
  const out: PaneInstrument[] = [];
  let previous: TickerInfo = listed ? tickerFromWatchlist(listed) : active;
  for (let i = 0; i < count; i++) {
    const base = i === 0 ? previous : others[i - 1] ? tickerFromWatchlist(others[i - 1]) : previous;
    previous = base;
    const stored = paneStates[i];
    out.push(stored ? { symbol: stored.symbol, timeframe: stored.timeframe } : { symbol: base, timeframe: '1d' });
  }
  return out;
}
