// Placeholder of the drawing renderer: attached in its place among the main series'
// primitives and fed the drawing state, but it draws nothing and hits nothing yet. The
// drawing tools replace this file with the renderer.

import type { IPrimitivePaneView } from 'lightweight-charts';
import type { DrawingAnalyticsResult, DrawingRecord } from '../../types';
import type { ChartBar } from '../tradingTime';
import { SeriesPrimitive } from './primitiveBase';

export interface DrawingState {
  bars: readonly ChartBar[];
  drawings: readonly DrawingRecord[];
  analytics: Readonly<Record<string, DrawingAnalyticsResult>>;
  selectedId: string | null;
  editingTextId: string | null;
  hidden: boolean;
  activeTool: string;
  magnetMode: string;
}

export class DrawingsPrimitive extends SeriesPrimitive {
  private state: DrawingState | null = null;

  setDrawingState(state: DrawingState): void {
    this.state = state;
    this.redraw();
  }

  drawingState(): DrawingState | null {
    return this.state;
  }

  // The drawing under a point of the pane (within 8 px), or null.
  drawingAt(_x: number, _y: number): string | null {
    return null;
  }

  paneViews(): readonly IPrimitivePaneView[] {
    return [];
  }
}
