import type { IChartApi } from 'lightweight-charts';

// The width of the price scale on one side of the chart, 0 while it is hidden. The main
// pane's drawing area starts after the left one.
export function priceScaleWidth(chart: Pick<IChartApi, 'priceScale'>, side: 'left' | 'right'): number {
  try {
    const scale = chart.priceScale(side);
    return scale.options().visible ? scale.width() : 0;
  } catch {
    return 0;
  }
}
