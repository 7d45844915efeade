// The time under a horizontal coordinate of the chart: a bar's time when the coordinate is
// on one, else the trading-time position of the coordinate, else the last bar's time; with
// no bars, now.

import type { IChartApi, UTCTimestamp } from 'lightweight-charts';
import { fromChartTime } from './chinaTime';
import { logicalToTime, type ChartBar } from './tradingTime';

export function timeAtCoordinate(
  chart: Pick<IChartApi, 'timeScale'>,
  bars: readonly ChartBar[],
  x: number,
  now: () => number = Date.now,
): number {
  if (bars.length === 0) return Math.floor(now() / 1000);
  const scale = chart.timeScale();
  const t = scale.coordinateToTime(x);
  if (typeof t === 'number') {
    const unix = fromChartTime(t as UTCTimestamp);
    if (isBarTime(bars, unix)) return unix;
  }
  const logical = scale.coordinateToLogical(x);
  if (logical === null) return bars[bars.length - 1].ts;
  return logicalToTime(bars, logical, now);
}

function isBarTime(bars: readonly ChartBar[], t: number): boolean {
  let lo = 0;
  let hi = bars.length - 1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (bars[mid].ts === t) return true;
    if (bars[mid].ts < t) lo = mid + 1;
    else hi = mid - 1;
  }
  return false;
}
