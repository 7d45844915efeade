// Pointer handling of the chart pane that does not belong to drawing: the right-click menu
// at the clicked price and time, and the event badge under the pointer. (The crosshair's
// hovered bar is published by the chart controller.)

import { useEffect, type RefObject } from 'react';
import type { ChartController } from './chartController';
import type { ContextMenuState } from './ChartContextMenu';
import type { PlacedBadge } from './primitives/eventBadges';
import { timeAtCoordinate } from './timeAtCoordinate';

export interface HoveredBadge {
  badge: PlacedBadge;
  // Badge centre relative to the pane container.
  x: number;
}

// Offset of the main pane's drawing area inside the container (the left scale's width).
function paneOffsetX(c: ChartController): number {
  try {
    const left = c.chart.priceScale('left');
    return left.options().visible ? left.width() : 0;
  } catch {
    return 0;
  }
}

export function useChartPointer(
  controller: ChartController | null,
  container: RefObject<HTMLDivElement | null>,
  handlers: { onMenu(menu: ContextMenuState): void; onHoverBadge(b: HoveredBadge | null): void },
): void {
  const { onMenu, onHoverBadge } = handlers;
  useEffect(() => {
    const el = container.current;
    if (!controller || !el) return;
    const local = (e: MouseEvent) => {
      const rect = el.getBoundingClientRect();
      return { x: e.clientX - rect.left - paneOffsetX(controller), y: e.clientY - rect.top };
    };
    const onContextMenu = (e: MouseEvent) => {
      e.preventDefault();
      const { x, y } = local(e);
      const bars = controller.visibleBars();
      const price = controller.mainSeries?.coordinateToPrice(y);
      onMenu({
        clientX: e.clientX,
        clientY: e.clientY,
        price: typeof price === 'number' && Number.isFinite(price) ? price : bars[bars.length - 1]?.close ?? 0,
        time: timeAtCoordinate(controller.chart, bars, x),
        hitDrawingId: controller.drawings.drawingAt(x, y),
      });
    };
    let hovered: PlacedBadge | null = null;
    const onMove = (e: PointerEvent) => {
      if (e.buttons !== 0) return;
      const { x, y } = local(e);
      const badge = controller.eventBadges.hitTestBadge(x, y);
      if (badge === hovered) return;
      hovered = badge;
      onHoverBadge(badge ? { badge, x: badge.x + paneOffsetX(controller) } : null);
    };
    const onLeave = () => {
      if (hovered) onHoverBadge(null);
      hovered = null;
    };
    el.addEventListener('contextmenu', onContextMenu);
    el.addEventListener('pointermove', onMove);
    el.addEventListener('pointerleave', onLeave);
    return () => {
      el.removeEventListener('contextmenu', onContextMenu);
      el.removeEventListener('pointermove', onMove);
      el.removeEventListener('pointerleave', onLeave);
    };
  }, [controller, container, onMenu, onHoverBadge]);
}
