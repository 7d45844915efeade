// The time under a horizontal coordinate of the chart: a bar's time when the coordinate is
// on one, else the trading-time position of the coordinate, else the last bar's time; with
// no bars, now.

import type { IChartApi, UTCTimestamp } from 'lightweight-charts';
import { fromChartTime } from './chinaTime';
import { indexOfTime, logicalToTime, type ChartBar } from './tradingTime';

export function timeAtCoordinate(chart: Pick<IChartApi, 'timeScale'>, bars: readonly ChartBar[], x: number, now: () => number = Date.now): number {
  if (bars.length === 0) return Math.floor(now() / 1000);
  const scale = chart.timeScale();
  const t = scale.coordinateToTime(x);
  if (typeof t === 'number') {
    const unix = fromChartTime(t as UTCTimestamp);
    if (indexOfTime(bars, unix) >= 0) return unix;
  }
  const logical = scale.coordinateToLogical(x);
  if (logical === null) return bars[bars.length - 1].ts;
  return logicalToTime(bars, logical, now);
}
