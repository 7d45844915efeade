// What the renderer paints and hit-tests: one item per shown drawing (plus the draft and
// the measure ruler), with its points mapped to the pane. A drawing that cannot be mapped
// whole (a point off the scale, a broken point, too few points) yields no item.

import type { DrawingPoint, DrawingRecord, DrawingStyle } from '../../types';
import { FREEHAND_CLICKS, PATH_CLICKS, toolClicks } from '../catalog';
import type { Box, Pt } from './paintKit';
import { layoutText, type MeasureText, type TextLayout } from './textLayout';

export const DRAFT_ID = '__draft__';
export const MEASURE_ID = '__measure__';

export interface RenderItem {
  id: string;
  tool_type: string;
  points: readonly DrawingPoint[];
  screenPoints: Pt[];
  style: Partial<DrawingStyle>;
  selected: boolean;
  locked: boolean;
  isDraft: boolean;
  isEditing: boolean;
  bounds: Box;
  text?: TextLayout;
}

export interface ItemSource {
  drawings: readonly DrawingRecord[];
  selectedId: string | null;
  editingTextId: string | null;
  allVisible: boolean;
  draftTool: string;
  draftPoints: readonly DrawingPoint[];
  measurePoints: readonly DrawingPoint[];
}

export interface PaneMapper {
  timeToX(time: number): number;
  // The x of bar `index` of the bar list (for walking along the bars).
  barX?(index: number): number | null;
  priceToY(price: number): number | null;
  yToPrice(y: number): number | null;
}

// Points a stored drawing needs before it means anything.
export function minimumPoints(tool: string): number {
  const clicks = toolClicks(tool);
  if (tool === 'long_position' || tool === 'short_position') return 3;
  if (clicks === PATH_CLICKS || clicks === FREEHAND_CLICKS) return 2;
  return Math.max(1, clicks);
}

const isPoint = (p: unknown): p is DrawingPoint =>
  !!p && typeof p === 'object' && Number.isFinite((p as DrawingPoint).time) && Number.isFinite((p as DrawingPoint).price);

function mapPoints(points: readonly DrawingPoint[], m: PaneMapper): Pt[] | null {
  const out: Pt[] = [];
  for (const p of points) {
    const y = m.priceToY(p.price);
    if (y === null || !Number.isFinite(y)) return null;
    const x = m.timeToX(p.time);
    if (!Number.isFinite(x)) return null;
    out.push({ x, y });
  }
  return out;
}

function boundsOf(pts: readonly Pt[]): Box {
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  for (const p of pts) {
    left = Math.min(left, p.x);
    right = Math.max(right, p.x);
    top = Math.min(top, p.y);
    bottom = Math.max(bottom, p.y);
  }
  return { left, top, right, bottom };
}

function makeItem(base: Omit<RenderItem, 'screenPoints' | 'bounds' | 'text'>, m: PaneMapper, measure: MeasureText): RenderItem | null {
  const screenPoints = mapPoints(base.points, m);
  if (!screenPoints || screenPoints.length === 0) return null;
  const item: RenderItem = { ...base, screenPoints, bounds: boundsOf(screenPoints) };
  if (base.tool_type === 'text_note') {
    const t = layoutText(base.style, screenPoints[0].x, screenPoints[0].y, measure);
    item.text = t;
    item.bounds = { left: t.left, top: t.top, right: t.left + t.width, bottom: t.top + t.height };
  }
  return item;
}

export function buildItems(src: ItemSource, m: PaneMapper, measure: MeasureText): RenderItem[] {
  const items: RenderItem[] = [];
  if (src.allVisible) {
    for (const d of src.drawings) {
      if (!d || d.visible === false) continue;
      const points = Array.isArray(d.points) ? d.points : [];
      if (points.length < minimumPoints(d.tool_type) || !points.every(isPoint)) continue;
      const item = makeItem(
        {
          id: d.id,
          tool_type: d.tool_type,
          points,
          style: d.style && typeof d.style === 'object' ? d.style : {},
          selected: d.id === src.selectedId,
          locked: d.locked === true,
          isDraft: false,
          isEditing: d.id === src.editingTextId,
        },
        m,
        measure,
      );
      if (item) items.push(item);
    }
  }
  if (src.draftPoints.length > 0 && src.draftTool !== 'crosshair' && src.draftTool !== 'measure') {
    const draft = makeItem(
      {
        id: DRAFT_ID,
        tool_type: src.draftTool,
        points: src.draftPoints,
        style: { color: '#2962ff', lineWidth: 2 },
        selected: true,
        locked: false,
        isDraft: true,
        isEditing: false,
      },
      m,
      measure,
    );
    if (draft) items.push(draft);
  }
  if (src.measurePoints.length === 2) {
    const ruler = makeItem(
      {
        id: MEASURE_ID,
        tool_type: 'measure',
        points: src.measurePoints,
        style: { color: '#2962ff', lineWidth: 1.5 },
        selected: false,
        locked: false,
        isDraft: false,
        isEditing: false,
      },
      m,
      measure,
    );
    if (ruler) items.push(ruler);
  }
  return items;
}
