// Placeholder of the Pine output overlay: attached in its place among the main series'
// primitives and fed the bar list and the mounted scripts, but it draws nothing yet. The
// Pine overlay module replaces this file.

import type { IPrimitivePaneView } from 'lightweight-charts';
import type { PineOverlay } from '../../store/pineSlice';
import type { ChartBar } from '../tradingTime';
import { SeriesPrimitive } from './primitiveBase';

export interface PineOverlayState {
  bars: readonly ChartBar[];
  scripts: readonly PineOverlay[];
}

export class PineOverlayPrimitive extends SeriesPrimitive {
  private state: PineOverlayState = { bars: [], scripts: [] };

  setState(state: PineOverlayState): void {
    this.state = state;
    this.redraw();
  }

  overlayState(): PineOverlayState {
    return this.state;
  }

  paneViews(): readonly IPrimitivePaneView[] {
    return [];
  }
}
