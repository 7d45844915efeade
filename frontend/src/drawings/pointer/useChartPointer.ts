// Wires the pointer layer to the chart pane's container: the six handlers, the chart's
// crosshair moves, the store's tool and symbol changes, and Enter for paths.

import { useEffect, useRef, type RefObject } from 'react';
import { appStore } from '../../store/appStore';
import { ChartPointer, type PointerChart, type PointerHooks } from './chartPointer';
import { registerDrawingsDebug } from '../drawingsDebug';
import { registerPathFinisher } from './pathFinisher';

export type { ContextMenuState, HoveredBadge } from './chartPointer';

export function useChartPointer(pane: PointerChart | null, container: RefObject<HTMLDivElement | null>, hooks: PointerHooks): void {
  const latest = useRef(hooks);
  latest.current = hooks;

  useEffect(() => {
    const el = container.current;
    if (!pane || !el) return;
    const relay: PointerHooks = {
      onMenu: (m) => latest.current.onMenu(m),
      onCloseMenu: () => latest.current.onCloseMenu(),
      onHoverBadge: (b) => latest.current.onHoverBadge(b),
      onBoxZoomed: (on) => latest.current.onBoxZoomed(on),
      onPlacedCount: (n) => latest.current.onPlacedCount(n),
    };
    const pointer = new ChartPointer(pane, el, () => appStore.getState(), relay);
    // The six handlers, the first two in the capture phase (before the chart sees them).
    const listeners: [string, (e: never) => void, boolean][] = [
      ['pointerdown', (e: PointerEvent) => pointer.pointerDown(e), true],
      ['mousedown', (e: MouseEvent) => pointer.mouseDown(e), true],
      ['pointermove', (e: PointerEvent) => pointer.pointerMove(e), false],
      ['pointerup', (e: PointerEvent) => pointer.finish(e, true), false],
      ['pointercancel', (e: PointerEvent) => pointer.finish(e, false), false],
      ['dblclick', (e: MouseEvent) => pointer.doubleClick(e), false],
      ['contextmenu', (e: MouseEvent) => pointer.contextMenu(e), false],
      ['pointerleave', () => pointer.pointerLeave(), false],
    ];
    for (const [type, f, capture] of listeners) el.addEventListener(type, f as EventListener, capture);
    const onCrosshair = pointer.crosshairMove.bind(pointer);
    pane.chart.subscribeCrosshairMove(onCrosshair);
    const unsubscribe = appStore.subscribe((next, prev) => {
      if (next.activeTool !== prev.activeTool || next.activeSymbol.thscode !== prev.activeSymbol.thscode) pointer.resetPlacing();
    });
    const unregister = registerPathFinisher(() => pointer.finishPath());
    const unregisterDebug = registerDrawingsDebug(pane, el);
    return () => {
      unregisterDebug();
      unregister();
      unsubscribe();
      try {
        pane.chart.unsubscribeCrosshairMove(onCrosshair);
      } catch {
        /* the chart was removed first */
      }
      for (const [type, f, capture] of listeners) el.removeEventListener(type, f as EventListener, capture);
      pointer.dispose();
    };
  }, [pane, container]);
}
