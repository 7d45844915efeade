// What the drawing primitive shows of the store: the drawings of the active symbol with
// their analytics (only those computed for the bars on the chart), selection, editing,
// hide-all and the active tool.

import type { ChartBar } from '../chart/tradingTime';
import type { AppStore } from '../store/appStore';
import type { DrawingsState } from './render/DrawingsPrimitive';

export function drawingStateOf(s: AppStore, bars: readonly ChartBar[]): DrawingsState {
  return {
    bars,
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
