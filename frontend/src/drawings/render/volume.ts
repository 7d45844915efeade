// The volume tools: fixed-range and anchored volume profiles and the anchored VWAP, drawn
// from the back end's analytics of the drawing, or from the page's own until they arrive.

import type { AvwapPoint, VolumeProfile } from '../../types';
import { firstAtOrAfter, firstBarAtOrAfter } from '../figures';
import { anchoredVwapSeries, drawingVolumeProfile } from '../pageAnalytics';
import type { PaintContext, Painter } from './paintContext';
import { drawLabelPill, formatPrice, pen, strokeSegment, withAlpha, type Pt } from './paintKit';

const PROFILE_ROWS = 24;

function profileOf(c: PaintContext, t1: number, t2: number): VolumeProfile | null {
  const { item, analytics, bars } = c;
  if (!item.isDraft && analytics?.frvp) return analytics.frvp;
  const key = `vp|${t1}|${t2}`;
  return c.memo(key, () => drawingVolumeProfile(bars, t1, t2, PROFILE_ROWS));
}

// The profile box from `left`, at least 40 px wide, between two fallback rows.
function paintProfile(c: PaintContext, profile: VolumeProfile | null, left: number, right: number, rowA: number, rowB: number): void {
  const { ctx, map } = c;
  const w = Math.max(40, right - left);
  if (!profile) {
    let top = Math.min(rowA, rowB);
    let bottom = Math.max(rowA, rowB);
    if (bottom - top < 12) {
      const m = (top + bottom) / 2;
      top = m - 6;
      bottom = m + 6;
    }
    pen(ctx, withAlpha(c.color, 0.5), 1);
    ctx.strokeRect(left, top, w, bottom - top);
    return;
  }
  const yMax = map.priceToY(profile.maxPrice) ?? Math.min(rowA, rowB);
  const yMin = map.priceToY(profile.minPrice) ?? Math.max(rowA, rowB);
  const top = Math.min(yMax, yMin);
  const bottom = Math.max(yMax, yMin);
  ctx.fillStyle = 'rgba(41, 98, 255, 0.05)';
  ctx.fillRect(left, top, w, bottom - top);
  pen(ctx, withAlpha(c.color, 0.5), 1);
  ctx.strokeRect(left, top, w, bottom - top);
  const scale = Math.max(1, profile.pocVolume) / (0.65 * w);
  for (const bin of profile.bins) {
    const yHigh = map.priceToY(bin.priceHigh);
    const yLow = map.priceToY(bin.priceLow);
    if (yHigh === null || yLow === null) continue;
    const rowTop = Math.min(yHigh, yLow);
    const h = Math.max(1.5, Math.abs(yLow - yHigh) - 1);
    const inArea = bin.priceMid >= profile.valPrice && bin.priceMid <= profile.vahPrice;
    const upLen = bin.upVolume / scale;
    ctx.fillStyle = inArea ? 'rgba(38,166,154,0.65)' : 'rgba(38,166,154,0.3)';
    ctx.fillRect(left, rowTop, upLen, h);
    ctx.fillStyle = inArea ? 'rgba(239,83,80,0.65)' : 'rgba(239,83,80,0.3)';
    ctx.fillRect(left + upLen, rowTop, bin.downVolume / scale, h);
  }
  const end = left + w;
  const poc = map.priceToY(profile.pocPrice);
  if (poc !== null) {
    pen(ctx, '#facc15', 2);
    strokeSegment(ctx, { x: left, y: poc }, { x: end, y: poc });
    drawLabelPill(ctx, end + 4, poc, `POC ${formatPrice(profile.pocPrice)}`, '#ca8a04');
  }
  pen(ctx, '#38bdf8', 1, [4, 3]);
  for (const price of [profile.vahPrice, profile.valPrice]) {
    const y = map.priceToY(price);
    if (y !== null) strokeSegment(ctx, { x: left, y }, { x: end, y });
  }
}

const frvp: Painter = (c) => {
  const { p, item } = c;
  if (p.length < 2) return;
  const [a, b] = item.points;
  const profile = profileOf(c, Math.min(a.time, b.time), Math.max(a.time, b.time));
  paintProfile(c, profile, Math.min(p[0].x, p[1].x), Math.max(p[0].x, p[1].x), p[0].y, p[1].y);
};

const anchoredVp: Painter = (c) => {
  const { ctx, p, item, bars, map, size } = c;
  const anchor = p[0];
  const t = item.points[0].time;
  const last = bars.length > 0 ? bars[bars.length - 1].ts : t;
  const right = Math.max(anchor.x + 140, map.timeToX(last));
  pen(ctx, '#f59e0b', 1, [4, 3]);
  strokeSegment(ctx, { x: anchor.x, y: 0 }, { x: anchor.x, y: size.height });
  drawLabelPill(ctx, anchor.x + 6, 18, '锚定VP', '#d97706');
  const profile = profileOf(c, t, last);
  paintProfile(c, profile, anchor.x, right, Math.max(40, anchor.y - 90), Math.min(size.height - 40, anchor.y + 90));
};

// The index range of a time-sorted series that can reach the pane: one point either side
// of the times on screen.
function onScreen(c: PaintContext, series: readonly AvwapPoint[]): [number, number] {
  const v = c.visibleTimes;
  if (!v) return [0, series.length];
  const firstAfter = (t: number) => firstAtOrAfter(series, t, (p) => p.time);
  return [Math.max(0, firstAfter(v.from) - 1), Math.min(series.length, firstAfter(v.to) + 2)];
}

function polyline(c: PaintContext, series: readonly AvwapPoint[], value: (p: AvwapPoint) => number): void {
  const { ctx, map, size } = c;
  const outside = (a: Pt, b: Pt) => (a.x < -50 && b.x < -50) || (a.x > size.width + 50 && b.x > size.width + 50);
  const [from, to] = onScreen(c, series);
  const bars = c.bars;
  // The series' times are bar times in order: walk the bars alongside.
  let j = from < to ? firstBarAtOrAfter(bars, series[from].time) : 0;
  ctx.beginPath();
  let prev: Pt | null = null;
  for (let i = from; i < to; i++) {
    const point = series[i];
    while (j < bars.length && bars[j].ts < point.time) j++;
    const x = j < bars.length && bars[j].ts === point.time && map.barX ? (map.barX(j) ?? map.timeToX(point.time)) : map.timeToX(point.time);
    const y = map.priceToY(value(point));
    if (!Number.isFinite(x) || y === null || !Number.isFinite(y)) {
      prev = null;
      continue;
    }
    const cur = { x, y };
    // A segment wholly beside the pane is not drawn.
    if (!prev || outside(prev, cur)) ctx.moveTo(x, y);
    else ctx.lineTo(x, y);
    prev = cur;
  }
  ctx.stroke();
}

const anchoredVwap: Painter = (c) => {
  const { ctx, p, item, analytics, bars } = c;
  const t = item.points[0].time;
  const series = !item.isDraft && analytics?.avwap ? analytics.avwap : c.memo(`vwap|${t}`, () => anchoredVwapSeries(bars, t));
  if (series.length > 0) {
    pen(ctx, c.color === '#2962ff' ? '#f59e0b' : c.color, 2, c.dash);
    polyline(c, series, (s) => s.vwap);
    pen(ctx, withAlpha('#f59e0b', 0.55), 1, [4, 4]);
    polyline(c, series, (s) => s.upper);
    polyline(c, series, (s) => s.lower);
  }
  drawLabelPill(ctx, p[0].x + 8, p[0].y - 12, 'AVWAP', '#d97706');
};

export const VOLUME_PAINTERS: Record<string, Painter> = {
  frvp,
  anchored_vp: anchoredVp,
  anchored_vwap: anchoredVwap,
};
