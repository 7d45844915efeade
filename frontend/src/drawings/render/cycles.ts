// Cyclic lines, time cycles and the sine line.

import { ownPen, type Painter } from './paintContext';
import { drawLabelPill, pen, strokeSegment, withAlpha } from './paintKit';

// The cycle numbers k whose lines can reach the pane: from before its left edge to past
// its right one.
function cycleRange(x0: number, period: number, width: number): [number, number] {
  return [-Math.ceil(x0 / period) - 1, Math.ceil((width - x0) / period) + 1];
}

const cyclicLines: Painter = (c) => {
  const { ctx, p, size } = c;
  if (p.length < 2) return;
  const T = Math.max(14, Math.abs(p[1].x - p[0].x));
  const [from, to] = cycleRange(p[0].x, T, size.width);
  for (let k = from; k <= to; k++) {
    const x = p[0].x + k * T;
    if (x < -10 || x > size.width + 10) continue;
    if (k === 0 || k === 1) pen(ctx, c.color, 1.6);
    else pen(ctx, withAlpha(c.color, 0.55), 1, [4, 4]);
    strokeSegment(ctx, { x, y: 0 }, { x, y: size.height });
    if (k >= 0 && k <= 8) drawLabelPill(ctx, x + 3, 22, `${k}T`, 'rgba(30,34,45,0.82)');
  }
};

const timeCycles: Painter = (c) => {
  const { ctx, p, size } = c;
  if (p.length < 2) return;
  const T = Math.max(18, Math.abs(p[1].x - p[0].x));
  const baseline = Math.min(Math.max(p[0].y, p[1].y), size.height - 14);
  const [from, to] = cycleRange(p[0].x, T, size.width);
  for (let j = from; j <= to; j++) {
    const x = p[0].x + j * T;
    if (x > size.width + T || x + T < -T) continue;
    pen(ctx, j === 0 ? '#f59e0b' : c.color, j === 0 ? 1.8 : 1.2);
    ctx.beginPath();
    ctx.arc(x + T / 2, baseline, T / 2, Math.PI, Math.PI * 2);
    ctx.stroke();
    pen(ctx, withAlpha(c.color, 0.4), 1, [3, 3]);
    strokeSegment(ctx, { x, y: 0 }, { x, y: baseline });
  }
};

const sineLine: Painter = (c) => {
  const { ctx, p, size } = c;
  if (p.length < 2) return;
  const [p0, p1] = p;
  const T = Math.max(16, Math.abs(p1.x - p0.x));
  const a = p1.y - p0.y;
  pen(ctx, withAlpha(c.color, 0.4), 1, [4, 4]);
  strokeSegment(ctx, { x: 0, y: p0.y }, { x: size.width, y: p0.y });
  ownPen(c);
  ctx.setLineDash([]);
  ctx.beginPath();
  for (let x = 0; x <= size.width; x += 4) {
    const y = p0.y + a * Math.sin(((x - p0.x) / T) * Math.PI);
    if (x === 0) ctx.moveTo(x, y);
    else ctx.lineTo(x, y);
  }
  ctx.stroke();
};

export const CYCLE_PAINTERS: Record<string, Painter> = {
  cyclic_lines: cyclicLines,
  time_cycles: timeCycles,
  sine_line: sineLine,
};
