// Marks and notes: arrows up and down, text notes, price labels and callouts.

import { colorOf, flagOf, optionalColor, textOf } from '../styleValues';
import type { Painter } from './paintContext';
import { roundRect } from '../../kit/primitiveBase';
import { drawLabelPill, formatPrice, pen, strokeSegment, withAlpha } from './paintKit';

const arrow: Painter = (c) => {
  const { ctx, p, item } = c;
  const up = item.tool_type === 'arrow_up';
  const d = up ? -1 : 1;
  const { x, y } = p[0];
  ctx.beginPath();
  ctx.moveTo(x, y + 12 * d);
  ctx.lineTo(x + 9, y);
  ctx.lineTo(x + 3.5, y);
  ctx.lineTo(x + 3.5, y - 10 * d);
  ctx.lineTo(x - 3.5, y - 10 * d);
  ctx.lineTo(x - 3.5, y);
  ctx.lineTo(x - 9, y);
  ctx.closePath();
  ctx.fillStyle = colorOf(item.style, up ? '#26a69a' : '#ef5350');
  ctx.fill();
};

const textNote: Painter = (c) => {
  const { ctx, item } = c;
  const t = item.text;
  if (!t || item.isEditing) return;
  const { style } = item;
  ctx.save();
  if (flagOf(style, 'showBackground')) {
    roundRect(ctx, t.left, t.top, t.width, t.height, 4);
    ctx.fillStyle = optionalColor(style, 'backgroundColor') ?? withAlpha(c.color, 0.14);
    ctx.fill();
  }
  if (flagOf(style, 'showBorder')) {
    roundRect(ctx, t.left, t.top, t.width, t.height, 4);
    pen(ctx, optionalColor(style, 'borderColor') ?? c.color, 1);
    ctx.stroke();
  } else if (item.selected) {
    roundRect(ctx, t.left, t.top, t.width, t.height, 4);
    pen(ctx, withAlpha('#2962ff', 0.65), 1, [4, 3]);
    ctx.stroke();
  }
  ctx.font = t.font;
  ctx.textBaseline = 'top';
  ctx.textAlign = 'left';
  ctx.fillStyle = t.placeholder ? withAlpha(c.color, 0.45) : c.color;
  t.lines.forEach((line, i) => ctx.fillText(line, t.left + 8, t.top + 5 + i * t.lineHeight));
  ctx.restore();
};

const priceLabel: Painter = (c) => {
  drawLabelPill(c.ctx, c.p[0].x + 8, c.p[0].y, `▸ ${formatPrice(c.item.points[0].price)}`, c.color);
};

const callout: Painter = (c) => {
  const { ctx, p, item } = c;
  const bubble = p[1] ?? { x: p[0].x + 70, y: p[0].y - 36 };
  pen(ctx, c.color, 1.5);
  strokeSegment(ctx, p[0], bubble);
  drawLabelPill(ctx, bubble.x, bubble.y, textOf(item.style) || '重点标注', c.color);
};

export const MARK_PAINTERS: Record<string, Painter> = {
  arrow_up: arrow,
  arrow_down: arrow,
  text_note: textNote,
  price_label: priceLabel,
  callout,
};
