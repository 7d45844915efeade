// Wires the pointer layer to the chart pane's container: the six handlers, the chart's
// crosshair moves, the store's tool and symbol changes, and Enter for paths.

import { useEffect, useRef, type RefObject } from 'react';
import { appStore } from '../../store/appStore';
import { ChartPointer, type PointerChart, type PointerHooks } from './chartPointer';
import { registerDrawingsDebug } from '../drawingsDebug';
import { registerPathFinisher } from './pathFinisher';

export type { HoveredBadge } from './chartPointer';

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
    const down = (e: PointerEvent) => pointer.pointerDown(e);
    const mouseDown = (e: MouseEvent) => pointer.mouseDown(e);
    const move = (e: PointerEvent) => pointer.pointerMove(e);
    const up = (e: PointerEvent) => pointer.finish(e, true);
    const cancel = (e: PointerEvent) => pointer.finish(e, false);
    const dbl = (e: MouseEvent) => pointer.doubleClick(e);
    const menu = (e: MouseEvent) => pointer.contextMenu(e);
    const leave = () => pointer.pointerLeave();
    el.addEventListener('pointerdown', down, true);
    el.addEventListener('mousedown', mouseDown, true);
    el.addEventListener('pointermove', move);
    el.addEventListener('pointerup', up);
    el.addEventListener('pointercancel', cancel);
    el.addEventListener('dblclick', dbl);
    el.addEventListener('contextmenu', menu);
    el.addEventListener('pointerleave', leave);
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
      el.removeEventListener('pointerdown', down, true);
      el.removeEventListener('mousedown', mouseDown, true);
      el.removeEventListener('pointermove', move);
      el.removeEventListener('pointerup', up);
      el.removeEventListener('pointercancel', cancel);
      el.removeEventListener('dblclick', dbl);
      el.removeEventListener('contextmenu', menu);
      el.removeEventListener('pointerleave', leave);
      pointer.dispose();
    };
  }, [pane, container]);
}
