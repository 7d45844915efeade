// The Fibonacci tools: retracement and extension levels, channel, time zones, trend time,
// speed fan, circles, arcs, spiral and wedge.

import { fibSpiralPoints, fibTimeZones } from '../figures';
import type { PaintContext, Painter } from './paintContext';
import { dist, drawLabelPill, formatPrice, LEVEL_FONT, pen, strokePath, strokeRay, strokeSegment, withAlpha, type Pt } from './paintKit';

export const RETRACEMENT_LEVELS: readonly [number, string][] = [
  [0, '#787b86'],
  [0.236, '#ef5350'],
  [0.382, '#f59e0b'],
  [0.5, '#22c55e'],
  [0.618, '#2962ff'],
  [0.786, '#a855f7'],
  [1, '#787b86'],
];
export const EXTENSION_RATIOS = [0, 0.618, 1, 1.272, 1.618, 2.618];
export const CHANNEL_LEVELS = [0, 0.236, 0.382, 0.5, 0.618, 0.786, 1, 1.618];
export const SPEED_LEVELS = [0.236, 0.382, 0.5, 0.618, 0.786, 1];
export const CIRCLE_LEVELS = [0.382, 0.5, 0.618, 0.786, 1, 1.618];
export const TREND_TIME_RATIOS = [0, 0.382, 0.5, 0.618, 1, 1.618, 2.618];

// Fibonacci retracements are never narrower than this.
export const RETRACEMENT_MIN_WIDTH = 180;
const AMBER = '#f59e0b';
const DARK_PILL = 'rgba(30,34,45,0.85)';

function levelText(ctx: CanvasRenderingContext2D, text: string, x: number, y: number, color: string): void {
  ctx.save();
  ctx.font = LEVEL_FONT;
  ctx.fillStyle = color;
  ctx.textBaseline = 'alphabetic';
  ctx.textAlign = 'left';
  ctx.fillText(text, x, y);
  ctx.restore();
}

const guide = (c: PaintContext, alpha: number, dash: number[], pts: readonly Pt[] = c.p) => {
  pen(c.ctx, withAlpha(c.color, alpha), 1, dash);
  strokePath(c.ctx, pts);
};

const retracementOrExtension: Painter = (c) => {
  const { ctx, p, item, map } = c;
  if (p.length < 2) return;
  guide(c, 0.55, [4, 4]);
  const [a, b] = item.points;
  if (item.tool_type === 'fib_retracement') {
    const left = Math.min(p[0].x, p[1].x);
    const right = Math.max(Math.max(p[0].x, p[1].x), left + RETRACEMENT_MIN_WIDTH);
    let prevRow: number | null = null;
    for (const [level, color] of RETRACEMENT_LEVELS) {
      const price = b.price - (b.price - a.price) * level;
      const row = map.priceToY(price);
      if (row === null) {
        prevRow = null;
        continue;
      }
      if (prevRow !== null) {
        ctx.fillStyle = withAlpha(color, 0.06);
        ctx.fillRect(left, Math.min(prevRow, row), right - left, Math.abs(row - prevRow));
      }
      pen(ctx, color, 1);
      strokeSegment(ctx, { x: left, y: row }, { x: right, y: row });
      levelText(ctx, `${level} (${formatPrice(price)})`, left + 4, row - 3, color);
      prevRow = row;
    }
    return;
  }
  if (p.length < 3) return;
  const base = item.points[2];
  const from = p[2].x;
  const to = Math.max(from + 200, 0.85 * c.size.width);
  for (const r of EXTENSION_RATIOS) {
    const price = base.price + (b.price - a.price) * r;
    const row = map.priceToY(price);
    if (row === null) continue;
    pen(ctx, c.color, 1);
    strokeSegment(ctx, { x: from, y: row }, { x: to, y: row });
    levelText(ctx, `Ext ${r} (${formatPrice(price)})`, from + 4, row - 3, c.color);
  }
};

const channel: Painter = (c) => {
  const { ctx, p, size } = c;
  if (p.length < 2) return;
  const [p0, p1] = p;
  const offsetPoint = p[2] ?? { x: p1.x, y: p1.y - 45 };
  const o = { x: offsetPoint.x - p0.x, y: offsetPoint.y - p0.y };
  const b = { x: p1.x - p0.x, y: p1.y - p0.y };
  const k = Math.abs(b.x) <= 1 ? 1 : Math.max(1, 0.5 * (size.width / Math.abs(b.x) + 1));
  CHANNEL_LEVELS.forEach((level, i) => {
    const start = { x: p0.x + o.x * level, y: p0.y + o.y * level };
    const end = { x: start.x + b.x * k, y: start.y + b.y * k };
    const color = level === 0.618 || level === 1 ? AMBER : c.color;
    if (level === 0 || level === 1) pen(ctx, color, 1.8);
    else pen(ctx, color, 1, [4, 3]);
    strokeSegment(ctx, start, end);
    if (i % 2 === 0 || level === 0.618) drawLabelPill(ctx, start.x + 6, start.y, level.toFixed(3), DARK_PILL);
  });
};

const timeZone: Painter = (c) => {
  const { ctx, item, size, map } = c;
  if (item.points.length < 2) return;
  for (const z of fibTimeZones(item.points[0].time, item.points[1].time)) {
    const x = map.timeToX(z.time);
    if (!Number.isFinite(x) || x < -20 || x > size.width + 20) continue;
    const color = z.ratio === 1 || z.ratio === 5 || z.ratio === 13 ? AMBER : c.color;
    if (z.ratio <= 1) pen(ctx, color, 1.8);
    else pen(ctx, color, 1, [4, 4]);
    strokeSegment(ctx, { x, y: 0 }, { x, y: size.height });
    drawLabelPill(ctx, x + 4, 24, String(z.ratio), DARK_PILL);
  }
};

const trendTime: Painter = (c) => {
  const { ctx, p, size } = c;
  if (p.length < 2) return;
  const base = p[2] ?? p[1];
  const unit = p[1].x - p[0].x;
  pen(ctx, withAlpha(c.color, 0.55), 1, [4, 3]);
  strokePath(ctx, [p[0], p[1], base]);
  for (const r of TREND_TIME_RATIOS) {
    const x = base.x + unit * r;
    if (x < -20 || x > size.width + 20) continue;
    pen(ctx, r === 0.618 || r === 1.618 ? AMBER : c.color, 1.2, [4, 3]);
    strokeSegment(ctx, { x, y: 0 }, { x, y: size.height });
    drawLabelPill(ctx, x + 4, 40, r.toFixed(3), DARK_PILL);
  }
};

const speedFan: Painter = (c) => {
  const { ctx, p, size } = c;
  if (p.length < 2) return;
  const [p0, p1] = p;
  pen(ctx, withAlpha(c.color, 0.35), 1, [3, 3]);
  ctx.strokeRect(Math.min(p0.x, p1.x), Math.min(p0.y, p1.y), Math.abs(p1.x - p0.x), Math.abs(p1.y - p0.y));
  const d = { x: p1.x - p0.x, y: p1.y - p0.y };
  for (const level of SPEED_LEVELS) {
    const color = level === 0.618 || level === 0.5 ? AMBER : c.color;
    if (level === 1) pen(ctx, color, 1.8);
    else pen(ctx, color, 1.1, [4, 3]);
    strokeRay(ctx, p0, d.x, d.y * level, size);
    strokeRay(ctx, p0, d.x * level, d.y, size);
    drawLabelPill(ctx, p0.x + d.x * level, p0.y + d.y, level.toFixed(3), color);
  }
};

const circlesOrArcs: Painter = (c) => {
  const { ctx, p, item } = c;
  if (p.length < 2) return;
  const [p0, p1] = p;
  const r = Math.max(8, dist(p0, p1));
  pen(ctx, withAlpha(c.color, 0.45), 1, [3, 3]);
  strokeSegment(ctx, p0, p1);
  if (item.tool_type === 'fib_circles') {
    for (const level of CIRCLE_LEVELS) {
      pen(ctx, level === 0.618 || level === 1 ? AMBER : c.color, level === 1 ? 1.8 : 1.1);
      ctx.beginPath();
      ctx.arc(p0.x, p0.y, r * level, 0, Math.PI * 2);
      ctx.stroke();
      drawLabelPill(ctx, p0.x + r * level - 14, p0.y, level.toFixed(3), 'rgba(30,34,45,0.8)');
    }
    return;
  }
  // Arcs around the second point, opening towards the first.
  const lower = p1.y <= p0.y;
  for (const level of SPEED_LEVELS) {
    pen(ctx, level === 0.618 || level === 0.5 ? AMBER : c.color, 1.3);
    ctx.beginPath();
    if (lower) ctx.arc(p1.x, p1.y, r * level, 0, Math.PI);
    else ctx.arc(p1.x, p1.y, r * level, Math.PI, Math.PI * 2);
    ctx.stroke();
  }
};

const spiral: Painter = (c) => {
  const { ctx, p } = c;
  if (p.length < 2) return;
  const [p0, p1] = p;
  const pts = fibSpiralPoints(p0.x, p0.y, Math.max(12, dist(p0, p1)), Math.atan2(p1.y - p0.y, p1.x - p0.x), 140);
  pen(ctx, AMBER, c.width);
  strokePath(ctx, pts);
  pen(ctx, withAlpha(c.color, 0.45), 1, [4, 3]);
  strokeSegment(ctx, p0, p1);
};

const wedge: Painter = (c) => {
  const { ctx, p } = c;
  if (p.length < 2) return;
  const [p0, p1] = p;
  const edge = p[2] ?? { x: p1.x, y: p0.y + 0.6 * (p0.y - p1.y) };
  pen(ctx, c.color, c.width);
  strokePath(ctx, [p1, p0, edge]);
  const R = Math.max(16, dist(p0, p1), dist(p0, edge));
  const a1 = Math.atan2(p1.y - p0.y, p1.x - p0.x);
  const a2 = Math.atan2(edge.y - p0.y, edge.x - p0.x);
  for (const level of SPEED_LEVELS) {
    pen(ctx, level === 0.618 ? AMBER : withAlpha(c.color, 0.75), 1.1);
    ctx.beginPath();
    ctx.arc(p0.x, p0.y, R * level, Math.min(a1, a2), Math.max(a1, a2));
    ctx.stroke();
  }
};

export const FIB_PAINTERS: Record<string, Painter> = {
  fib_retracement: retracementOrExtension,
  fib_extension: retracementOrExtension,
  fib_channel: channel,
  fib_time_zone: timeZone,
  fib_trend_time: trendTime,
  fib_speed_fan: speedFan,
  fib_circles: circlesOrArcs,
  fib_speed_arcs: circlesOrArcs,
  fib_spiral: spiral,
  fib_wedge: wedge,
};
