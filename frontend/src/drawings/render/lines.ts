// Lines, rays, channels and pitchforks.

import { infoLineStats } from '../figures';
import { ownPen, type PaintContext, type Painter } from './paintContext';
import { dist, drawArrowhead, drawLabelPill, fillPolygon, formatPrice, mid, pen, signedPrice, strokeRay, strokeSegment, withAlpha, type Pt } from './paintKit';

const horizontal: Painter = (c) => {
  const { ctx, p, size, item } = c;
  const y = p[0].y;
  ownPen(c);
  strokeSegment(ctx, { x: item.tool_type === 'horizontal_ray' ? p[0].x : 0, y }, { x: size.width, y });
  drawLabelPill(ctx, Math.max(8, size.width - 92), y, formatPrice(item.points[0].price), c.color);
};

const vertical: Painter = (c) => {
  ownPen(c);
  strokeSegment(c.ctx, { x: c.p[0].x, y: 0 }, { x: c.p[0].x, y: c.size.height });
};

const segment: Painter = (c) => {
  const { ctx, p, item } = c;
  if (p.length < 2) return;
  ownPen(c);
  strokeSegment(ctx, p[0], p[1]);
  if (item.tool_type === 'arrow_line') drawArrowhead(ctx, p[0], p[1], c.color);
  if (item.tool_type === 'info_line') {
    const s = infoLineStats(c.bars, item.points[0], item.points[1], p[1].x - p[0].x, p[1].y - p[0].y);
    const text = `${signedPrice(s.priceDiff)} (${s.pctChange >= 0 ? '+' : ''}${s.pctChange.toFixed(2)}%) | ${s.barCount}根 ${s.durationLabel} | ${s.angleDeg.toFixed(1)}°`;
    const m = mid(p[0], p[1]);
    drawLabelPill(ctx, m.x + 8, m.y - 12, text, c.color);
  }
};

const ray: Painter = (c) => {
  if (c.p.length < 2) return;
  ownPen(c);
  strokeRay(c.ctx, c.p[0], c.p[1].x - c.p[0].x, c.p[1].y - c.p[0].y, c.size);
};

const extendedLine: Painter = (c) => {
  const [a, b] = c.p;
  if (!b) return;
  const len = dist(a, b);
  if (len <= 0.5) return;
  const k = (2 * Math.max(c.size.width, c.size.height)) / len;
  const v = { x: b.x - a.x, y: b.y - a.y };
  ownPen(c);
  strokeSegment(c.ctx, { x: a.x - v.x * k, y: a.y - v.y * k }, { x: b.x + v.x * k, y: b.y + v.y * k });
};

// The row of the line through a and b at x (a's row when the line is under 0.5 px wide).
const rowAt = (a: Pt, b: Pt, x: number) => (Math.abs(b.x - a.x) < 0.5 ? a.y : a.y + ((b.y - a.y) * (x - a.x)) / (b.x - a.x));

const parallelChannel: Painter = (c) => {
  const { ctx, p } = c;
  if (p.length < 2) return;
  const [a, b] = p;
  if (p.length >= 3) {
    const off = p[2].y - rowAt(a, b, p[2].x);
    const shift = (q: Pt, k: number) => ({ x: q.x, y: q.y + off * k });
    fillPolygon(ctx, [a, b, shift(b, 1), shift(a, 1)], withAlpha(c.color, 0.12));
    ownPen(c);
    strokeSegment(ctx, shift(a, 1), shift(b, 1));
    pen(ctx, withAlpha(c.color, 0.7), c.width, [4, 4]);
    strokeSegment(ctx, shift(a, 0.5), shift(b, 0.5));
  }
  ownPen(c);
  strokeSegment(ctx, a, b);
};

const PITCHFAN_RATIOS = [0, 0.25, 0.5, 0.75, 1];

function fork(c: PaintContext): void {
  const { ctx, p, size, item } = c;
  if (p.length < 2) return;
  const fan = item.tool_type === 'pitchfan';
  const [p0, p1] = p;
  const q = p[2] ?? { x: p1.x + (fan ? 40 : 25), y: p1.y + (fan ? 30 : 35) };
  const m = mid(p1, q);
  pen(ctx, withAlpha(c.color, 0.5), 1, [3, 3]);
  strokeSegment(ctx, p1, q);
  if (!fan) {
    const u = { x: m.x - p0.x, y: m.y - p0.y };
    const len = Math.hypot(u.x, u.y);
    if (len < 0.001) return;
    const reach = (1.8 * Math.max(size.width, size.height)) / len;
    const along = (from: Pt) => strokeSegment(ctx, from, { x: from.x + u.x * reach, y: from.y + u.y * reach });
    pen(ctx, c.color, 1.8);
    // The handle from the pivot to the median's start, then the median.
    strokeSegment(ctx, p0, m);
    along(m);
    pen(ctx, c.color, 1.4);
    along(p1);
    along(q);
    pen(ctx, withAlpha(c.color, 0.65), 1, [4, 4]);
    along(mid(p1, m));
    along(mid(q, m));
    return;
  }
  const styleOf = (r: number) => (r === 0.5 ? pen(ctx, '#ef5350', 1.8) : pen(ctx, c.color, 1.1, [4, 3]));
  for (const r of PITCHFAN_RATIOS) {
    const through = { x: p1.x + (q.x - p1.x) * r, y: p1.y + (q.y - p1.y) * r };
    styleOf(r);
    strokeRay(ctx, p0, through.x - p0.x, through.y - p0.y, size);
  }
  // The median once more, in the last line's style.
  strokeRay(ctx, p0, m.x - p0.x, m.y - p0.y, size);
}

export const LINE_PAINTERS: Record<string, Painter> = {
  horizontal_line: horizontal,
  horizontal_ray: horizontal,
  vertical_line: vertical,
  trend_line: segment,
  info_line: segment,
  arrow_line: segment,
  ray,
  extended_line: extendedLine,
  parallel_channel: parallelChannel,
  pitchfork: fork,
  pitchfan: fork,
};
