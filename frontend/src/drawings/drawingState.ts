// What the drawing primitive shows of the store: the drawings of the active symbol with
// their analytics (only those computed for the bars on the chart), selection, editing,
// hide-all and the active tool.

import { instrumentPrecision } from '../kit/precision';
import type { ChartBar } from '../kit/tradingTime';
import type { AppStore } from '../store/appStore';
import type { DrawingsState } from './render/DrawingsPrimitive';

// Read once per bar list and instrument.
const decimalsByBars = new WeakMap<readonly ChartBar[], { code: string; decimals: number }>();
function decimalsOf(code: string, bars: readonly ChartBar[]): number {
  let d = decimalsByBars.get(bars);
  if (d?.code !== code) decimalsByBars.set(bars, (d = { code, decimals: instrumentPrecision(code, bars) }));
  return d.decimals;
}

export function drawingStateOf(s: AppStore, bars: readonly ChartBar[]): DrawingsState {
  return {
    bars,
    priceDecimals: decimalsOf(s.activeSymbol.thscode, bars),
    drawings: s.drawings,
    analyticsMap: s.drawingAnalyticsContext === s.candlesContextKey ? s.drawingAnalytics : {},
    selectedId: s.selectedDrawingId,
    editingTextId: s.editingTextId,
    allVisible: !s.drawingsHidden,
    draftTool: s.activeTool,
    draftPoints: [],
    measurePoints: [],
  };
}
