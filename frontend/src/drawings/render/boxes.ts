// Boxes and shapes: rectangle, ellipse, triangle, the zoom box and measure ruler, price and
// date ranges, forecast, projected and simulated bars, and the projection sector.

import { barsWithin, measureStats } from '../figures';
import { ghostFeedBars } from '../ghostFeed';
import { ownPen, type PaintContext, type Painter } from './paintContext';
import { boxOf, dist, drawLabelPill, fillPolygon, formatPrice, pen, signedPrice, strokePath, strokeSegment, withAlpha, type Box } from './paintKit';

const UP = '#26a69a';
const DOWN = '#ef5350';

const fillBox = (ctx: CanvasRenderingContext2D, b: Box, fill: string) => {
  ctx.fillStyle = fill;
  ctx.fillRect(b.left, b.top, b.right - b.left, b.bottom - b.top);
};
const strokeBox = (ctx: CanvasRenderingContext2D, b: Box) => ctx.strokeRect(b.left, b.top, b.right - b.left, b.bottom - b.top);
const pct = (v: number) => `${v >= 0 ? '+' : ''}${v.toFixed(2)}%`;

const rectangle: Painter = (c) => {
  if (c.p.length < 2) return;
  const b = boxOf(c.p[0], c.p[1]);
  fillBox(c.ctx, b, withAlpha(c.color, 0.14));
  ownPen(c);
  strokeBox(c.ctx, b);
};

const zoomBox: Painter = (c) => {
  const { ctx, p } = c;
  if (p.length < 2) return;
  const b = boxOf(p[0], p[1], 4);
  fillBox(ctx, b, 'rgba(41, 98, 255, 0.18)');
  pen(ctx, '#2962ff', 1.5, [5, 4]);
  strokeBox(ctx, b);
  drawLabelPill(ctx, b.left + 6, b.top + 12, '松开放大此区域', '#2962ff');
};

const measuring: Painter = (c) => {
  const { ctx, p, item } = c;
  if (p.length < 2) return;
  const tool = item.tool_type;
  const s = measureStats(c.bars, item.points[0], item.points[1]);
  const up = s.priceDiff >= 0;
  const color = tool === 'date_range' ? '#3b82f6' : up ? UP : DOWN;
  const b = boxOf(p[0], p[1], 4);
  fillBox(ctx, b, tool === 'measure' ? (up ? 'rgba(38,166,154,0.22)' : 'rgba(239,83,80,0.22)') : withAlpha(color, 0.16));
  pen(ctx, color, 1.5);
  strokeBox(ctx, b);
  const change = `${signedPrice(s.priceDiff)} (${pct(s.pctChange)})`;
  const text =
    tool === 'price_range'
      ? change
      : tool === 'date_range'
        ? `${s.barCount} 根 K 线 · ${s.durationLabel}`
        : tool === 'measure'
          ? `${change} | ${s.barCount}根 | ${s.durationLabel}`
          : `${change} · ${s.barCount}根 · ${s.durationLabel}`;
  drawLabelPill(ctx, b.left + 6, (b.top + b.bottom) / 2, text, color);
};

const ellipse: Painter = (c) => {
  const { ctx, p } = c;
  if (p.length < 2) return;
  const b = boxOf(p[0], p[1]);
  ctx.beginPath();
  ctx.ellipse((b.left + b.right) / 2, (b.top + b.bottom) / 2, Math.max(4, (b.right - b.left) / 2), Math.max(4, (b.bottom - b.top) / 2), 0, 0, Math.PI * 2);
  ctx.fillStyle = withAlpha(c.color, 0.14);
  ctx.fill();
  ownPen(c);
  ctx.stroke();
};

const triangle: Painter = (c) => {
  const { ctx, p } = c;
  if (p.length < 2) return;
  if (p.length >= 3) fillPolygon(ctx, p.slice(0, 3), withAlpha(c.color, 0.14));
  ownPen(c);
  strokePath(ctx, p.slice(0, 3), p.length >= 3);
};

const forecast: Painter = (c) => {
  const { ctx, p, item } = c;
  if (p.length < 2) return;
  const s = measureStats(c.bars, item.points[0], item.points[1]);
  const color = s.priceDiff >= 0 ? UP : DOWN;
  const b = boxOf(p[0], p[1], 8);
  fillBox(ctx, b, withAlpha(color, 0.16));
  pen(ctx, color, 1.5, [5, 4]);
  strokeSegment(ctx, p[0], p[1]);
  pen(ctx, color, 1.5);
  strokeBox(ctx, b);
  drawLabelPill(ctx, p[1].x + 6, p[1].y, `目标 ${formatPrice(item.points[1].price)} (${pct(s.pctChange)} · ${s.durationLabel})`, color);
};

interface CandleLike {
  ts: number;
  open: number;
  high: number;
  low: number;
  close: number;
}

// Candles at their times shifted by `dt` and prices by `dp`, in the box's width.
function paintCandles(c: PaintContext, candles: readonly CandleLike[], dt: number, dp: number, share: number, up: string, down: string): void {
  const { ctx, p, map } = c;
  const box = boxOf(p[0], p[1]);
  const body = Math.max(3, Math.min(10, (share * (box.right - box.left)) / candles.length));
  ctx.setLineDash([]);
  for (const k of candles) {
    const x = map.timeToX(k.ts + dt);
    const yo = map.priceToY(k.open + dp);
    const yc = map.priceToY(k.close + dp);
    const yh = map.priceToY(k.high + dp);
    const yl = map.priceToY(k.low + dp);
    if (!Number.isFinite(x) || yo === null || yc === null || yh === null || yl === null) continue;
    const color = k.close >= k.open ? up : down;
    ctx.strokeStyle = color;
    ctx.lineWidth = 1;
    strokeSegment(ctx, { x, y: yh }, { x, y: yl });
    ctx.fillStyle = color;
    const top = Math.min(yo, yc);
    ctx.fillRect(x - body / 2, top, body, Math.max(1.5, Math.abs(yc - yo)));
  }
}

const barsPattern: Painter = (c) => {
  const { ctx, p, item, bars } = c;
  if (p.length < 2) return;
  const [a, b] = item.points;
  const box = boxOf(p[0], p[1]);
  pen(ctx, withAlpha('#a855f7', 0.6), 1, [4, 3]);
  strokeBox(ctx, box);
  const { first, end } = barsWithin(bars, a.time, b.time);
  const source = bars.slice(first, end);
  if (source.length < 2) return;
  const span = Math.abs(b.time - a.time);
  paintCandles(c, source, span, b.price - source[0].open, 0.72, 'rgba(168,85,247,0.72)', 'rgba(236,72,153,0.72)');
  drawLabelPill(ctx, p[1].x + 8, p[1].y - 12, `K线形态投射 (${source.length}根)`, '#7c3aed');
};

const ghostFeed: Painter = (c) => {
  const { ctx, p, item, bars } = c;
  if (p.length < 2) return;
  const [a, b] = item.points;
  const key = `ghost|${a.time}|${a.price}|${b.time}|${b.price}`;
  const ghost = c.memo(key, () => ghostFeedBars(bars, a, b));
  paintCandles(c, ghost, 0, 0, 0.65, 'rgba(38,166,154,0.65)', 'rgba(239,83,80,0.65)');
  drawLabelPill(ctx, p[1].x + 6, p[1].y - 12, '模拟K线', '#0284c7');
};

const projection: Painter = (c) => {
  const { ctx, p } = c;
  if (p.length < 2) return;
  const [p0, p1] = p;
  const edge = p[2] ?? { x: p1.x, y: p0.y - 0.6 * (p1.y - p0.y) };
  const R = Math.max(20, dist(p0, p1), dist(p0, edge));
  const a1 = Math.atan2(p1.y - p0.y, p1.x - p0.x);
  let sweep = Math.atan2(edge.y - p0.y, edge.x - p0.x) - a1;
  while (sweep > Math.PI) sweep -= 2 * Math.PI;
  while (sweep < -Math.PI) sweep += 2 * Math.PI;
  ctx.beginPath();
  ctx.moveTo(p0.x, p0.y);
  ctx.arc(p0.x, p0.y, R, a1, a1 + sweep, sweep < 0);
  ctx.closePath();
  ctx.fillStyle = withAlpha(c.color, 0.14);
  ctx.fill();
  ownPen(c);
  strokeSegment(ctx, p0, p1);
  strokeSegment(ctx, p0, edge);
  ctx.beginPath();
  ctx.arc(p0.x, p0.y, R, a1, a1 + sweep, sweep < 0);
  ctx.stroke();
  const bisector = a1 + sweep / 2;
  pen(ctx, withAlpha(c.color, 0.7), 1, [4, 3]);
  strokeSegment(ctx, p0, { x: p0.x + R * Math.cos(bisector), y: p0.y + R * Math.sin(bisector) });
};

export const BOX_PAINTERS: Record<string, Painter> = {
  rectangle,
  zoom_box: zoomBox,
  measure: measuring,
  price_range: measuring,
  date_range: measuring,
  date_price_range: measuring,
  ellipse,
  triangle,
  forecast,
  bars_pattern: barsPattern,
  ghost_feed: ghostFeed,
  projection,
};
