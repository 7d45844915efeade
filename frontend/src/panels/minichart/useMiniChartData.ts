import { useEffect, useState } from 'react';
import type { ChartContext } from '../../bridge/commands';
import { upDownColors } from '../../constants';
import { PAGE_DRAWN_KINDS } from '../../indicators/catalog';
import { appStore } from '../../store/appStore';
import type { Candle, IndicatorInstance, IndicatorResult } from '../../types';

interface Bars {
  ctx: ChartContext;
  candles: Candle[];
  demo: boolean;
}

const NO_CANDLES: Candle[] = [];

// The candles and indicator results of one small chart. Answers for an earlier choice are
// dropped; a failed candle load keeps the old bars, a failed computation shows none.
export function useMiniChartData(thscode: string, timeframe: string, adjust: string, indicators: readonly IndicatorInstance[], colorScheme: string) {
  const [bars, setBars] = useState<Bars | null>(null);
  const [results, setResults] = useState<IndicatorResult[]>([]);

  useEffect(() => {
    let current = true;
    const ctx = { thscode, timeframe, adjust };
    appStore.deps.bridge.getCandles(ctx, false).then(
      (res) => {
        if (current && Array.isArray(res?.candles)) setBars({ ctx, candles: res.candles, demo: res.source === 'demo' });
      },
      () => {},
    );
    return () => {
      current = false;
    };
  }, [thscode, timeframe, adjust]);

  // The visible instances the back end computes, as a stable key.
  const key = JSON.stringify(indicators.filter((i) => i.visible && !PAGE_DRAWN_KINDS.has(i.kind)).map((i) => [i.id, i.kind, i.pane, i.params]));
  useEffect(() => {
    let current = true;
    const list = JSON.parse(key) as [string, string, 'main' | 'sub', Record<string, number>][];
    if (!bars || bars.candles.length === 0 || list.length === 0) {
      setResults([]);
      return;
    }
    const instances: IndicatorInstance[] = list.map(([id, kind, pane, params]) => ({ id, kind, name: kind, pane, params, visible: true }));
    const { upColor, downColor } = upDownColors(colorScheme);
    appStore.deps.bridge.computeIndicators(bars.ctx, instances, upColor, downColor, null).then(
      (r) => {
        if (current) setResults(Array.isArray(r) ? r : []);
      },
      () => {
        if (current) setResults([]);
      },
    );
    return () => {
      current = false;
    };
  }, [bars, key, colorScheme]);

  return { candles: bars?.candles ?? NO_CANDLES, demo: bars?.demo ?? false, results };
}
