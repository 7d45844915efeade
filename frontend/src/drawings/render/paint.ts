// Paints one item: its tool's figure, then its handles when selected.

import { BOX_PAINTERS } from './boxes';
import { CYCLE_PAINTERS } from './cycles';
import { FIB_PAINTERS } from './fib';
import { GANN_PAINTERS } from './gann';
import { LINE_PAINTERS } from './lines';
import { MARK_PAINTERS } from './marks';
import type { PaintContext, Painter } from './paintContext';
import { drawHandle } from './paintKit';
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

export function paintItem(c: PaintContext): void {
  const { ctx, item } = c;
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
