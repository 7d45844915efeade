// A read-only view of the drawing layer for the browser tests and the developer tools
// (window.__quorvelDrawings): what is painted, where a drawing point sits on the screen,
// and what is under a screen point.

import type { DrawingPoint } from '../types';
import type { DrawingHit } from './render/hitTest';
import type { PointerChart } from './pointer/chartPointer';
import { priceScaleWidth } from './pointer/priceScaleWidth';

export interface DrawingsDebug {
  items(): { id: string; tool: string; points: { x: number; y: number }[]; draft: boolean; selected: boolean }[];
  // The client (window) position of a drawing point, or null where it maps nowhere.
  toClient(p: DrawingPoint): { x: number; y: number } | null;
  hitAt(clientX: number, clientY: number, tolerance?: number): DrawingHit | null;
}

declare global {
  interface Window {
    __quorvelDrawings?: DrawingsDebug;
  }
}

export function registerDrawingsDebug(pane: PointerChart, container: HTMLElement): () => void {
  const origin = () => {
    const r = container.getBoundingClientRect();
    return { x: r.left + priceScaleWidth(pane.chart, 'left'), y: r.top };
  };
  const debug: DrawingsDebug = {
    items: () =>
      pane.drawings.renderedItems().map((i) => ({
        id: i.id,
        tool: i.tool_type,
        points: i.screenPoints.map((p) => ({ x: p.x, y: p.y })),
        draft: i.isDraft,
        selected: i.selected,
      })),
    toClient: (p) => {
      const map = pane.drawings.mapper();
      const y = map?.priceToY(p.price);
      if (!map || y === null || y === undefined) return null;
      const o = origin();
      return { x: o.x + map.timeToX(p.time), y: o.y + y };
    },
    hitAt: (x, y, tolerance) => {
      const o = origin();
      return pane.drawings.hitTestDrawing(x - o.x, y - o.y, tolerance);
    },
  };
  window.__quorvelDrawings = debug;
  return () => {
    if (window.__quorvelDrawings === debug) delete window.__quorvelDrawings;
  };
}
