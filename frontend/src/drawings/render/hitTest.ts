// Which drawing is under a pane point: the last painted item first, a grabbed anchor
// point before the drawing as a whole.

import type { RenderItem } from './items';
import { dist, type Pt } from './paintKit';

export interface DrawingHit {
  id: string;
  // The grabbed point, or null when the drawing is grabbed as a whole.
  anchorIndex: number | null;
}

const AREA_TOOLS = new Set([
  'rectangle',
  'ellipse',
  'triangle',
  'gann_box',
  'gann_square',
  'gann_square_fixed',
  'gann_fan',
  'fib_speed_fan',
  'fib_speed_arcs',
  'fib_time_zone',
  'fib_channel',
  'frvp',
  'fib_retracement',
  'price_range',
  'date_range',
  'date_price_range',
  'forecast',
  'bars_pattern',
  'ghost_feed',
  'projection',
  'triangle_pattern',
  'cyclic_lines',
  'time_cycles',
  'sine_line',
]);
const NO_ANCHOR_TOOLS = new Set(['horizontal_line', 'horizontal_ray', 'vertical_line', 'brush', 'highlighter']);
const LABEL_TOOLS = new Set(['anchored_vwap', 'anchored_vp', 'price_label']);

// Distance from p to the segment a-b (a point when the segment has no length).
export function segmentDistance(p: Pt, a: Pt, b: Pt): number {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const len2 = dx * dx + dy * dy;
  if (len2 === 0) return dist(p, a);
  const t = Math.max(0, Math.min(1, ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2));
  return Math.hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

function nearPolyline(p: Pt, pts: readonly Pt[], within: number): boolean {
  for (let i = 1; i < pts.length; i++) if (segmentDistance(p, pts[i - 1], pts[i]) <= within) return true;
  return false;
}

const inBox = (p: Pt, left: number, top: number, right: number, bottom: number, pad: number) =>
  p.x >= left - pad && p.x <= right + pad && p.y >= top - pad && p.y <= bottom + pad;

function hitItem(item: RenderItem, p: Pt, tolerance: number): number | null | undefined {
  const o = Math.max(7, tolerance - 1);
  const c = Math.max(6, o);
  const pts = item.screenPoints;
  const tool = item.tool_type;
  if (!NO_ANCHOR_TOOLS.has(tool)) {
    for (let i = 0; i < pts.length; i++) if (dist(p, pts[i]) <= tolerance) return i;
  }
  const p0 = pts[0];
  switch (tool) {
    case 'horizontal_line':
      return Math.abs(p.y - p0.y) <= o ? 0 : undefined;
    case 'horizontal_ray':
      return p.x >= p0.x - c && Math.abs(p.y - p0.y) <= o ? 0 : undefined;
    case 'vertical_line':
      return Math.abs(p.x - p0.x) <= o ? 0 : undefined;
    case 'arrow_up':
    case 'arrow_down':
      return dist(p, p0) <= Math.max(14, tolerance) ? 0 : undefined;
    case 'text_note': {
      const b = item.bounds;
      return inBox(p, b.left, b.top, b.right, b.bottom, c) ? 0 : undefined;
    }
  }
  if (LABEL_TOOLS.has(tool)) return p.x >= p0.x - 10 && p.x <= p0.x + 150 && Math.abs(p.y - p0.y) <= 16 ? 0 : undefined;
  if (pts.length < 2) return undefined;
  const p1 = pts[1];
  if (tool === 'fib_circles' || tool === 'fib_spiral') return dist(p, p0) <= Math.max(16, dist(p0, p1)) + c ? null : undefined;
  if (AREA_TOOLS.has(tool)) {
    const b = item.bounds;
    const right = tool === 'fib_retracement' ? Math.max(b.right, b.left + 180) : b.right;
    return inBox(p, b.left, b.top, right, b.bottom, c) ? null : undefined;
  }
  if ((tool === 'long_position' || tool === 'short_position') && pts.length >= 3) {
    const left = Math.min(p0.x, Math.abs(p1.x - p0.x) > 40 ? p1.x : p0.x + 150);
    const rows = [p0.y, p1.y, pts[2].y];
    const inX = p.x >= left - c && p.x <= left + Math.max(90, Math.abs(p1.x - p0.x)) + c;
    return inX && p.y >= Math.min(...rows) - c && p.y <= Math.max(...rows) + c ? null : undefined;
  }
  if (nearPolyline(p, pts, tool === 'highlighter' ? Math.max(12, o) : o)) return null;
  const d = { x: p1.x - p0.x, y: p1.y - p0.y };
  if (tool === 'ray' && segmentDistance(p, p0, { x: p0.x + 20 * d.x, y: p0.y + 20 * d.y }) <= o) return null;
  if (tool === 'extended_line') {
    const a = { x: p0.x - 20 * d.x, y: p0.y - 20 * d.y };
    const b = { x: p0.x + 20 * d.x, y: p0.y + 20 * d.y };
    if (segmentDistance(p, a, b) <= o) return null;
  }
  return undefined;
}

// The topmost drawing within `tolerance` px of (x, y), drafts and the ruler skipped.
export function hitTestItems(items: readonly RenderItem[], x: number, y: number, tolerance = 8): DrawingHit | null {
  const p = { x, y };
  for (let i = items.length - 1; i >= 0; i--) {
    const item = items[i];
    if (item.isDraft || item.tool_type === 'measure') continue;
    const hit = hitItem(item, p, tolerance);
    if (hit !== undefined) return { id: item.id, anchorIndex: hit };
  }
  return null;
}
