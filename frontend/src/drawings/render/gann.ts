// Gann box, squares and fan.

import { ownPen, type Painter } from './paintContext';
import { drawLabelPill, formatPrice, pen, strokeRay, strokeSegment, withAlpha } from './paintKit';

export const GANN_BOX_GRID = [0.25, 0.382, 0.5, 0.618, 0.75];
export const GANN_SQUARE_GRID = [1, 2, 3, 4, 5, 6, 7].map((k) => k / 8);
export const GANN_FAN_LINES: readonly { label: string; fx: number; fy: number; color: string }[] = [
  { label: '8×1', fx: 1, fy: 8, color: '#64748b' },
  { label: '4×1', fx: 1, fy: 4, color: '#0ea5e9' },
  { label: '3×1', fx: 1, fy: 3, color: '#22c55e' },
  { label: '2×1', fx: 1, fy: 2, color: '#eab308' },
  { label: '1×1', fx: 1, fy: 1, color: '#ef5350' },
  { label: '1×2', fx: 2, fy: 1, color: '#f97316' },
  { label: '1×3', fx: 3, fy: 1, color: '#a855f7' },
  { label: '1×4', fx: 4, fy: 1, color: '#3b82f6' },
  { label: '1×8', fx: 8, fy: 1, color: '#64748b' },
];
const AMBER = '#f59e0b';

const boxOrSquare: Painter = (c) => {
  const { ctx, p, item, map } = c;
  if (p.length < 2) return;
  const [p0, p1] = p;
  const left = Math.min(p0.x, p1.x);
  const top = Math.min(p0.y, p1.y);
  let w = Math.abs(p1.x - p0.x);
  let h = Math.abs(p1.y - p0.y);
  const tool = item.tool_type;
  if (tool === 'gann_square') {
    w = Math.max(16, w);
    h = Math.max(16, h);
  } else if (tool === 'gann_square_fixed') {
    w = h = Math.max(16, w, h);
  }
  ctx.fillStyle = withAlpha(c.color, 0.06);
  ctx.fillRect(left, top, w, h);
  if (tool === 'gann_box') ownPen(c);
  else pen(ctx, c.color, 1.6);
  ctx.strokeRect(left, top, w, h);
  const right = left + w;
  const bottom = top + h;
  const grid = (fractions: readonly number[], style: (f: number) => void) => {
    for (const f of fractions) {
      style(f);
      strokeSegment(ctx, { x: left + w * f, y: top }, { x: left + w * f, y: bottom });
      strokeSegment(ctx, { x: left, y: top + h * f }, { x: right, y: top + h * f });
    }
  };
  if (tool === 'gann_box') {
    grid(GANN_BOX_GRID, () => pen(ctx, withAlpha(c.color, 0.55), 1, [3, 3]));
    pen(ctx, AMBER, 1);
    const corner = { x: left, y: bottom };
    strokeSegment(ctx, corner, { x: right, y: top });
    strokeSegment(ctx, corner, { x: left + w / 2, y: top });
    strokeSegment(ctx, corner, { x: right, y: top + h / 2 });
    return;
  }
  grid(GANN_SQUARE_GRID, (f) => pen(ctx, withAlpha(c.color, 0.35), 1, f === 0.5 ? [] : [3, 3]));
  pen(ctx, withAlpha(AMBER, 0.75), 1);
  strokeSegment(ctx, { x: left, y: top }, { x: right, y: bottom });
  strokeSegment(ctx, { x: left, y: bottom }, { x: right, y: top });
  pen(ctx, withAlpha('#26a69a', 0.65), 1);
  ctx.beginPath();
  ctx.ellipse(left + w / 2, top + h / 2, w / 2, h / 2, 0, 0, Math.PI * 2);
  ctx.stroke();
  const topPrice = map.yToPrice(top);
  if (topPrice !== null && map.yToPrice(bottom) !== null) {
    drawLabelPill(ctx, left + 4, top + 10, `${tool === 'gann_square_fixed' ? '固定' : ''}江恩正方 ${formatPrice(topPrice)}`, c.color);
  }
};

const fan: Painter = (c) => {
  const { ctx, p, size } = c;
  if (p.length < 2) return;
  const [p0, p1] = p;
  const d = { x: p1.x - p0.x, y: p1.y - p0.y };
  if (Math.abs(d.x) < 8) d.x = 40;
  if (Math.abs(d.y) < 8) d.y = -40;
  for (const line of GANN_FAN_LINES) {
    const dx = d.x * line.fx;
    const dy = d.y * line.fy;
    if (line.label === '1×1') pen(ctx, line.color, 2);
    else pen(ctx, line.color, 1.1, [4, 3]);
    strokeRay(ctx, p0, dx, dy, size);
    const len = Math.hypot(dx, dy);
    drawLabelPill(ctx, p0.x + (dx / len) * 90, p0.y + (dy / len) * 90, line.label, withAlpha(line.color, 0.85));
  }
};

export const GANN_PAINTERS: Record<string, Painter> = {
  gann_box: boxOrSquare,
  gann_square: boxOrSquare,
  gann_square_fixed: boxOrSquare,
  gann_fan: fan,
};
