// What a tool's painter is handed: the canvas, the pane, the item with its style read,
// the bars and a way back from prices and times to the pane.

import type { DrawingAnalyticsResult } from '../../types';
import type { ChartBar } from '../../kit/tradingTime';
import { colorOf, lineStyleOf, lineWidthOf } from '../styleValues';
import type { PaneMapper, RenderItem } from './items';
import { dashOf, pen, type PaneSize, type Pt } from './paintKit';

export interface PaintContext {
  ctx: CanvasRenderingContext2D;
  size: PaneSize;
  item: RenderItem;
  p: readonly Pt[];
  color: string;
  width: number;
  dash: number[];
  bars: readonly ChartBar[];
  map: PaneMapper;
  analytics: DrawingAnalyticsResult | undefined;
  // The first and last bar time on screen (infinite past the bars), when known.
  visibleTimes: { from: number; to: number } | null;
  // Page-side results kept between paints, keyed by what they were computed from.
  memo<T>(key: string, compute: () => T): T;
}

export type Painter = (c: PaintContext) => void;

export function paintContext(
  ctx: CanvasRenderingContext2D,
  size: PaneSize,
  item: RenderItem,
  rest: Pick<PaintContext, 'bars' | 'map' | 'analytics' | 'memo' | 'visibleTimes'>,
): PaintContext {
  return {
    ctx,
    size,
    item,
    p: item.screenPoints,
    color: colorOf(item.style),
    width: lineWidthOf(item.style),
    dash: dashOf(lineStyleOf(item.style)),
    ...rest,
  };
}

// The drawing's own stroke.
export const ownPen = (c: PaintContext): void => pen(c.ctx, c.color, c.width, c.dash);
