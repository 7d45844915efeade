// Paints one item: its tool's figure, then its handles when selected.

import { BOX_PAINTERS } from './boxes';
import { CYCLE_PAINTERS } from './cycles';
import { FIB_PAINTERS } from './fib';
import { GANN_PAINTERS } from './gann';
import { LINE_PAINTERS } from './lines';
import { MARK_PAINTERS } from './marks';
import type { PaintContext, Painter } from './paintContext';
import type { RenderItem } from './items';
import { drawHandle, type PaneSize } from './paintKit';
import { PATTERN_PAINTERS } from './patterns';
import { POSITION_PAINTERS } from './positions';
import { VOLUME_PAINTERS } from './volume';

export const PAINTERS: Readonly<Record<string, Painter>> = {
  ...LINE_PAINTERS,
  ...FIB_PAINTERS,
  ...GANN_PAINTERS,
  ...BOX_PAINTERS,
  ...CYCLE_PAINTERS,
  ...POSITION_PAINTERS,
  ...VOLUME_PAINTERS,
  ...PATTERN_PAINTERS,
  ...MARK_PAINTERS,
};

function handles(c: PaintContext): void {
  const { ctx, p, item, size } = c;
  const tool = item.tool_type;
  if (tool === 'horizontal_line') {
    drawHandle(ctx, Math.min(size.width - 110, Math.max(40, p[0].x)), p[0].y, c.color);
  } else if (tool === 'vertical_line') {
    drawHandle(ctx, p[0].x, Math.min(size.height - 30, Math.max(30, p[0].y)), c.color);
  } else if (tool === 'brush' || tool === 'highlighter') {
    drawHandle(ctx, p[0].x, p[0].y, c.color);
    drawHandle(ctx, p[p.length - 1].x, p[p.length - 1].y, c.color);
  } else {
    for (const q of p) drawHandle(ctx, q.x, q.y, c.color);
  }
}

// Tools that paint only about the box of their points (labels reach a little beyond it);
// the others reach the pane's edges (rays, full-height lines, cycles, profiles to the
// last bar) and are always painted.
const BOXED_TOOLS = new Set([
  'trend_line',
  'info_line',
  'arrow_line',
  'parallel_channel',
  'rectangle',
  'ellipse',
  'triangle',
  'price_range',
  'date_range',
  'date_price_range',
  'measure',
  'zoom_box',
  'forecast',
  'gann_box',
  'gann_square',
  'gann_square_fixed',
  'harmonic_xabcd',
  'cypher_pattern',
  'head_shoulders',
  'abcd_pattern',
  'triangle_pattern',
  'three_drives',
  'elliott_wave',
  'elliott_correction',
  'elliott_triangle',
  'elliott_double_combo',
  'elliott_triple_combo',
  'path',
  'brush',
  'highlighter',
  'arrow_up',
  'arrow_down',
  'text_note',
  'price_label',
  'callout',
  'long_position',
  'short_position',
  'frvp',
  'bars_pattern',
  'ghost_feed',
]);
// How far labels and minimum sizes reach beyond the box of the points.
const LABEL_REACH = 320;

// Whether an item paints nothing inside the pane.
export function offPane(item: RenderItem, size: PaneSize): boolean {
  if (!BOXED_TOOLS.has(item.tool_type) || item.selected) return false;
  const b = item.bounds;
  // Projected bars land one span of the source to the right.
  const right = b.right + (item.tool_type === 'bars_pattern' ? b.right - b.left : 0);
  return right + LABEL_REACH < 0 || b.left - LABEL_REACH > size.width || b.bottom + LABEL_REACH < 0 || b.top - LABEL_REACH > size.height;
}

export function paintItem(c: PaintContext): void {
  const { ctx, item } = c;
  if (offPane(item, c.size)) return;
  // The note being edited in place is covered by its editor.
  if (item.isEditing && item.tool_type === 'text_note') return;
  ctx.save();
  ctx.lineCap = 'butt';
  ctx.lineJoin = 'miter';
  // An unknown tool draws no figure; selected, it still shows its handles.
  PAINTERS[item.tool_type]?.(c);
  ctx.restore();
  if (item.selected) {
    ctx.save();
    handles(c);
    ctx.restore();
  }
}
