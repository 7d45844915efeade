// What every drawing tool paints with: price text, colours with alpha, dash patterns,
// label pills, handles, rays to the pane's edge and arrowheads.

import { roundRect } from '../../kit/primitiveBase';

export interface Pt {
  x: number;
  y: number;
}

export interface PaneSize {
  width: number;
  height: number;
}

export const DEFAULT_COLOR = '#2962ff';
export const PILL_FONT = '11px -apple-system, BlinkMacSystemFont, sans-serif';
export const LEVEL_FONT = '11px monospace';

// The pane being painted: segments are cut to it (with a margin) before they are stroked,
// so that rays and long dashed lines cost only what shows.
let paintArea: PaneSize | null = null;
const CLIP_MARGIN = 20;

// The instrument's own decimals while a pane paints (EURUSD 5, USDJPY 3); at least 2 at
// or above 1 and 4 below it.
let paintDecimals = 2;
const grouped = new Map<number, Intl.NumberFormat>();

export function formatPrice(v: unknown): string {
  if (typeof v !== 'number' || Number.isNaN(v)) return '--';
  const a = Math.abs(v);
  const d = Math.max(paintDecimals, a >= 1 ? 2 : 4);
  if (a >= 1000) {
    let f = grouped.get(d);
    if (!f) grouped.set(d, (f = new Intl.NumberFormat('en-US', { minimumFractionDigits: d, maximumFractionDigits: d })));
    return f.format(v);
  }
  return v.toFixed(d);
}

// "#rrggbb" or "#rgb" with an alpha; any other text gives the default blue with it.
export function withAlpha(color: string, a: number): string {
  let hex = /^#([0-9a-f]{6})$/i.exec(color)?.[1];
  const short = /^#([0-9a-f]{3})$/i.exec(color)?.[1];
  if (!hex && short) hex = short.replace(/./g, (c) => c + c);
  if (!hex) return `rgba(41, 98, 255, ${a})`;
  const n = parseInt(hex, 16);
  return `rgba(${(n >> 16) & 255}, ${(n >> 8) & 255}, ${n & 255}, ${a})`;
}

export function dashOf(lineStyle: unknown): number[] {
  if (lineStyle === 'dashed') return [6, 4];
  if (lineStyle === 'dotted') return [2, 3];
  return [];
}

export const signed = (v: number, digits = 2): string => `${v >= 0 ? '+' : ''}${v.toFixed(digits)}`;
export const signedPrice = (v: number): string => `${v >= 0 ? '+' : ''}${formatPrice(v)}`;

// Pill texts repeat from frame to frame; their widths are kept.
const pillWidths = new Map<string, number>();
function pillTextWidth(ctx: CanvasRenderingContext2D, text: string): number {
  let w = pillWidths.get(text);
  if (w === undefined) {
    if (pillWidths.size > 4000) pillWidths.clear();
    w = ctx.measureText(text).width;
    pillWidths.set(text, w);
  }
  return w;
}

// Painters run inside one save/restore per drawing, so the pill and the handle set the
// state they use instead of saving it. A pill wholly outside the pane is not drawn.
export function drawLabelPill(ctx: CanvasRenderingContext2D, x: number, y: number, text: string, fill: string, textColor = '#ffffff'): void {
  if (paintArea && (x > paintArea.width || y + 9 < 0 || y - 9 > paintArea.height)) return;
  ctx.font = PILL_FONT;
  const w = pillTextWidth(ctx, text) + 12;
  if (x + w < 0) return;
  roundRect(ctx, x, y - 9, w, 18, 3);
  ctx.fillStyle = fill;
  ctx.fill();
  ctx.fillStyle = textColor;
  ctx.textBaseline = 'middle';
  ctx.textAlign = 'left';
  ctx.fillText(text, x + 6, y);
}

export function drawHandle(ctx: CanvasRenderingContext2D, x: number, y: number, color: string): void {
  ctx.setLineDash([]);
  ctx.beginPath();
  ctx.arc(x, y, 4.5, 0, Math.PI * 2);
  ctx.fillStyle = '#ffffff';
  ctx.fill();
  ctx.lineWidth = 2;
  ctx.strokeStyle = color;
  ctx.stroke();
}

// The far end of a ray from `from` along (dx, dy), well beyond the pane; none for a
// direction of (almost) no length.
export function rayEnd(from: Pt, dx: number, dy: number, size: PaneSize): Pt | null {
  if (Math.abs(dx) < 0.001 && Math.abs(dy) < 0.001) return null;
  const k = (2.5 * Math.max(size.width, size.height)) / Math.hypot(dx, dy);
  return { x: from.x + dx * k, y: from.y + dy * k };
}

export function setPaintArea(size: PaneSize | null, decimals = 2): void {
  paintArea = size;
  paintDecimals = size ? decimals : 2;
}

// The part of a-b inside the paint area (Liang-Barsky), as fractions along it; none outside.
function clipFractions(a: Pt, b: Pt, area: PaneSize): [number, number] | null {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  let t0 = 0;
  let t1 = 1;
  const edges: [number, number][] = [
    [-dx, a.x + CLIP_MARGIN],
    [dx, area.width + CLIP_MARGIN - a.x],
    [-dy, a.y + CLIP_MARGIN],
    [dy, area.height + CLIP_MARGIN - a.y],
  ];
  for (const [p, q] of edges) {
    if (p === 0) {
      if (q < 0) return null;
      continue;
    }
    const r = q / p;
    if (p < 0) t0 = Math.max(t0, r);
    else t1 = Math.min(t1, r);
    if (t0 > t1) return null;
  }
  return [t0, t1];
}

export function strokeSegment(ctx: CanvasRenderingContext2D, a: Pt, b: Pt): void {
  let from = a;
  let to = b;
  if (paintArea) {
    const cut = clipFractions(a, b, paintArea);
    if (!cut) return;
    const [t0, t1] = cut;
    from = { x: a.x + (b.x - a.x) * t0, y: a.y + (b.y - a.y) * t0 };
    to = { x: a.x + (b.x - a.x) * t1, y: a.y + (b.y - a.y) * t1 };
    // Dashes keep their places along the whole segment.
    if (t0 > 0) ctx.lineDashOffset = dist(a, from);
  }
  ctx.beginPath();
  ctx.moveTo(from.x, from.y);
  ctx.lineTo(to.x, to.y);
  ctx.stroke();
  if (from !== a) ctx.lineDashOffset = 0;
}

export function strokeRay(ctx: CanvasRenderingContext2D, from: Pt, dx: number, dy: number, size: PaneSize): void {
  const end = rayEnd(from, dx, dy, size);
  if (end) strokeSegment(ctx, from, end);
}

export function strokePath(ctx: CanvasRenderingContext2D, pts: readonly Pt[], close = false): void {
  if (pts.length === 0) return;
  ctx.beginPath();
  ctx.moveTo(pts[0].x, pts[0].y);
  for (let i = 1; i < pts.length; i++) ctx.lineTo(pts[i].x, pts[i].y);
  if (close) ctx.closePath();
  ctx.stroke();
}

export function fillPolygon(ctx: CanvasRenderingContext2D, pts: readonly Pt[], fill: string): void {
  if (pts.length < 3) return;
  ctx.beginPath();
  ctx.moveTo(pts[0].x, pts[0].y);
  for (let i = 1; i < pts.length; i++) ctx.lineTo(pts[i].x, pts[i].y);
  ctx.closePath();
  ctx.fillStyle = fill;
  ctx.fill();
}

// A filled triangle of side 11 px at ±30° around the end `to` of the segment from `from`.
export function drawArrowhead(ctx: CanvasRenderingContext2D, from: Pt, to: Pt, color: string): void {
  const angle = Math.atan2(to.y - from.y, to.x - from.x);
  const side = 11;
  ctx.save();
  ctx.setLineDash([]);
  ctx.beginPath();
  ctx.moveTo(to.x, to.y);
  ctx.lineTo(to.x - side * Math.cos(angle - Math.PI / 6), to.y - side * Math.sin(angle - Math.PI / 6));
  ctx.lineTo(to.x - side * Math.cos(angle + Math.PI / 6), to.y - side * Math.sin(angle + Math.PI / 6));
  ctx.closePath();
  ctx.fillStyle = color;
  ctx.fill();
  ctx.restore();
}

// Sets the stroke in one call.
export function pen(ctx: CanvasRenderingContext2D, color: string, width: number, dash: readonly number[] = []): void {
  ctx.strokeStyle = color;
  ctx.lineWidth = width;
  ctx.setLineDash(dash as number[]);
}

export const dist = (a: Pt, b: Pt): number => Math.hypot(b.x - a.x, b.y - a.y);
export const mid = (a: Pt, b: Pt): Pt => ({ x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 });

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

// The box of two points, grown about its centre to at least `min` px each way.
export function boxOf(a: Pt, b: Pt, min = 0): Box {
  let left = Math.min(a.x, b.x);
  let right = Math.max(a.x, b.x);
  let top = Math.min(a.y, b.y);
  let bottom = Math.max(a.y, b.y);
  if (right - left < min) {
    const c = (left + right) / 2;
    left = c - min / 2;
    right = c + min / 2;
  }
  if (bottom - top < min) {
    const c = (top + bottom) / 2;
    top = c - min / 2;
    bottom = c + min / 2;
  }
  return { left, top, right, bottom };
}
