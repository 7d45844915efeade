// Drops answers that land after the chart moved on. Each channel (candles, indicators, ...)
// numbers its requests; an answer counts only when it belongs to the channel's newest
// request and the chart still shows what it was asked for.

export type GuardScope =
  | 'symbol' // the instrument
  | 'context' // instrument, timeframe, adjustment
  | 'cut'; // the context and the replay cut-off

export interface ChartKeySource {
  activeSymbol: { thscode: string };
  timeframe: string;
  adjust: string;
  replay: { active: boolean; cutoffIndex: number | null };
}

export function chartContextOf(s: Pick<ChartKeySource, 'activeSymbol' | 'timeframe' | 'adjust'>) {
  return { thscode: s.activeSymbol.thscode, timeframe: s.timeframe, adjust: s.adjust };
}

export function contextKey(s: ChartKeySource): string {
  return `${s.activeSymbol.thscode}|${s.timeframe}|${s.adjust}`;
}

export function replayCutoff(s: ChartKeySource): number | null {
  return s.replay.active ? s.replay.cutoffIndex : null;
}

function keyFor(s: ChartKeySource, scope: GuardScope): string {
  if (scope === 'symbol') return s.activeSymbol.thscode;
  if (scope === 'context') return contextKey(s);
  return `${contextKey(s)}|${replayCutoff(s) ?? ''}`;
}

export interface ChartGuard {
  // Starts a request on `channel`; the answer is still wanted while the function says true.
  begin(channel: string, scope: GuardScope): () => boolean;
}

export function createChartGuard(get: () => ChartKeySource): ChartGuard {
  const latest = new Map<string, number>();
  return {
    begin(channel, scope) {
      const n = (latest.get(channel) ?? 0) + 1;
      latest.set(channel, n);
      const key = keyFor(get(), scope);
      return () => latest.get(channel) === n && keyFor(get(), scope) === key;
    },
  };
}
