// What the Pine overlay primitive paints, in pixels: background strips, fills and boxes
// (beneath the series), lines, shapes and labels (above). Pure: the chart's coordinate
// conversions come in as functions.

import type { PineOverlay } from '../store/pineSlice';

export interface PaneBar {
  ts: number;
  open: number;
  high: number;
  low: number;
  close: number;
  volume: number;
}

export interface BundleInput {
  width: number;
  height: number;
  bars: readonly PaneBar[];
  scripts: readonly PineOverlay[];
  timeToX(time: number): number | null;
  priceToY(price: number): number | null;
  visibleRange: { from: number; to: number } | null;
}

export interface Strip {
  x1: number;
  x2: number;
  color: string;
}
export interface FillPolygon {
  points: { x: number; top: number; bottom: number }[];
  color: string;
}
export interface BoxPx {
  x1: number;
  y1: number;
  x2: number;
  y2: number;
  bgcolor: string;
  borderColor: string;
  borderWidth: number;
  borderStyle: string;
  text: string;
  textColor: string;
  fontSize: number;
  halign: string;
  valign: string;
}
export interface LinePx {
  x1: number;
  y1: number;
  x2: number;
  y2: number;
  color: string;
  width: number;
  style: string;
}
export interface ShapePx {
  x: number;
  y: number;
  location: string;
  shape: string;
  char?: string;
  color: string;
  text: string;
  textColor: string;
  size: number;
}
export interface LabelPx {
  x: number;
  y: number;
  text: string;
  color: string;
  textColor: string;
  style: string;
  fontSize: number;
}

export interface Bundle {
  width: number;
  height: number;
  strips: Strip[];
  fills: FillPolygon[];
  boxes: BoxPx[];
  lines: LinePx[];
  shapes: ShapePx[];
  labels: LabelPx[];
}

export const RIGHT_MARGIN = 65;

export function sizePx(size: string | undefined): number {
  return ({ tiny: 10, small: 11, normal: 12, large: 14, huge: 16 } as Record<string, number>)[size ?? ''] ?? 11;
}

const toSeconds = (t: number) => (t > 1e12 ? Math.floor(t / 1000) : t);
const isTimeLoc = (xloc: string) => xloc === 'bt' || xloc === 'bar_time';
const extendsRight = (e: string | undefined) => e === 'r' || e === 'right' || e === 'b' || e === 'both';
const extendsLeft = (e: string | undefined) => e === 'l' || e === 'left' || e === 'b' || e === 'both';

export const emptyBundle = (width = 0, height = 0): Bundle => ({ width, height, strips: [], fills: [], boxes: [], lines: [], shapes: [], labels: [] });

// The bundle is recomputed on every redraw of the chart; what depends only on the bars and
// the results is worked out once per list.
const barIndexes = new WeakMap<readonly PaneBar[], Map<number, number>>();
const sortedFills = new WeakMap<object, readonly { time: number }[]>();

function indexesOf(bars: readonly PaneBar[]): Map<number, number> {
  let m = barIndexes.get(bars);
  if (!m) {
    m = new Map(bars.map((b, i) => [b.ts, i]));
    barIndexes.set(bars, m);
  }
  return m;
}

function byTime<T extends { time: number }>(list: readonly T[]): readonly T[] {
  let sorted = sortedFills.get(list) as readonly T[] | undefined;
  if (!sorted) {
    sorted = list.every((p, i) => i === 0 || list[i - 1].time <= p.time) ? list : [...list].sort((a, b) => a.time - b.time);
    sortedFills.set(list, sorted);
  }
  return sorted;
}

export function computeBundle(input: BundleInput): Bundle {
  const width = input.width || 1200;
  const height = input.height || 500;
  const bundle = emptyBundle(width, height);
  const { bars, timeToX, priceToY } = input;
  const visible = input.scripts.filter((s) => s.visible);
  if (bars.length === 0 || visible.length === 0) return bundle;

  const indexOf = indexesOf(bars);
  const barX = (i: number) => timeToX(bars[i].ts);
  let spacing = 6;
  if (bars.length >= 2) {
    const a = barX(bars.length - 2);
    const b = barX(bars.length - 1);
    if (a !== null && b !== null && b - a > 0) spacing = Math.max(2, b - a);
  }
  let inWindow = (_t: number) => true;
  if (input.visibleRange) {
    const { from, to } = input.visibleRange;
    const pad = Math.max(300, (to - from) * 0.25);
    inWindow = (t) => t >= from - pad && t <= to + pad;
  }
  const xOf = (x: number, xloc: string): number | null => {
    if (isTimeLoc(xloc) || Math.abs(x) > 1e8) return timeToX(toSeconds(x));
    const i = Math.round(x);
    const last = bars.length - 1;
    if (i >= 0 && i <= last) return barX(i);
    if (i > last) {
      const lx = barX(last);
      return lx === null ? null : lx + (i - last) * spacing;
    }
    const fx = barX(0);
    return fx === null ? null : fx + i * spacing;
  };

  for (const s of visible) {
    for (const b of s.bgcolors) {
      if (!inWindow(b.time)) continue;
      const x = timeToX(b.time);
      if (x === null) continue;
      const half = Math.max(1, spacing / 2);
      bundle.strips.push({ x1: x - half, x2: x + half, color: b.color });
    }

    for (const f of s.fills) {
      let poly: FillPolygon | null = null;
      let lastIndex: number | null = null;
      const close = () => {
        if (poly && poly.points.length >= 2) bundle.fills.push(poly);
        poly = null;
      };
      for (const p of byTime(f.points)) {
        if (!inWindow(p.time)) continue;
        const x = timeToX(p.time);
        const top = priceToY(p.top);
        const bottom = priceToY(p.bottom);
        const index = indexOf.get(p.time) ?? null;
        if (x === null || top === null || bottom === null) {
          close();
          lastIndex = null;
          continue;
        }
        if (poly && lastIndex !== null && index !== null && index - lastIndex > 1) close();
        const point = { x, top, bottom };
        const current = poly as FillPolygon | null;
        if (current && current.color !== p.color) {
          if (current.points.length >= 2) {
            current.points.push(point);
            bundle.fills.push(current);
          }
          poly = { points: [point], color: p.color };
        } else if (current) current.points.push(point);
        else poly = { points: [point], color: p.color };
        lastIndex = index;
      }
      close();
    }

    for (const b of s.boxes) {
      const x1 = xOf(b.left, b.xloc);
      let x2 = xOf(b.right, b.xloc);
      const y1 = priceToY(b.top);
      const y2 = priceToY(b.bottom);
      if (x1 === null || x2 === null || y1 === null || y2 === null) continue;
      if (extendsRight(b.extend)) x2 = Math.max(x2, width - RIGHT_MARGIN);
      bundle.boxes.push({
        x1,
        y1,
        x2,
        y2,
        bgcolor: b.bgcolor,
        borderColor: b.border_color,
        borderWidth: Number.isFinite(b.border_width) ? b.border_width : 1,
        borderStyle: b.border_style || 'solid',
        text: b.text ?? '',
        textColor: b.text_color || '#ffffff',
        fontSize: sizePx(b.text_size),
        halign: b.text_halign || 'center',
        valign: b.text_valign || 'center',
      });
    }

    for (const l of s.lines) {
      let x1 = xOf(l.x1, l.xloc);
      let x2 = xOf(l.x2, l.xloc);
      let y1 = priceToY(l.y1);
      let y2 = priceToY(l.y2);
      if (x1 === null || x2 === null || y1 === null || y2 === null) continue;
      if (Math.abs(x2 - x1) > 0.5) {
        const slope = (y2 - y1) / (x2 - x1);
        const [lx, ly, rx, ry] = x1 <= x2 ? [x1, y1, x2, y2] : [x2, y2, x1, y1];
        let [nlx, nly, nrx, nry] = [lx, ly, rx, ry];
        const edge = width - RIGHT_MARGIN;
        if (extendsRight(l.extend) && edge > rx) [nrx, nry] = [edge, ry + slope * (edge - rx)];
        if (extendsLeft(l.extend)) [nlx, nly] = [0, ly - slope * lx];
        [x1, y1, x2, y2] = [nlx, nly, nrx, nry];
      }
      bundle.lines.push({ x1, y1, x2, y2, color: l.color || '#2962ff', width: Math.max(1, l.width || 1), style: l.style || 'solid' });
    }

    const stacks = new Map<string, number>();
    for (const sh of s.shapes) {
      if (!inWindow(sh.time)) continue;
      const i = indexOf.get(sh.time);
      if (i === undefined) continue;
      const x = barX(i);
      if (x === null) continue;
      const bar = bars[i];
      let y: number | null;
      if (sh.location === 'AboveBar' || sh.location === 'BelowBar') {
        const key = `${sh.location}|${i}`;
        const k = stacks.get(key) ?? 0;
        stacks.set(key, k + 1);
        const base = priceToY(sh.location === 'AboveBar' ? bar.high : bar.low);
        y = base === null ? null : sh.location === 'AboveBar' ? base - 12 - 20 * k : base + 12 + 20 * k;
      } else if (sh.location === 'Top') y = 26;
      else if (sh.location === 'Bottom') y = height - 28;
      else y = priceToY(bar.close);
      if (y === null) continue;
      bundle.shapes.push({
        x,
        y,
        location: sh.location,
        shape: sh.shape,
        char: sh.char,
        color: sh.color,
        text: sh.text,
        textColor: sh.textcolor,
        size: sizePx(sh.size),
      });
    }

    for (const lb of s.labels) {
      if (!Number.isFinite(lb.x) || !Number.isFinite(lb.y)) continue;
      const i = isTimeLoc(lb.xloc) ? indexOf.get(toSeconds(lb.x)) : Math.min(bars.length - 1, Math.max(0, Math.round(lb.x)));
      const x = xOf(lb.x, lb.xloc);
      if (x === null) continue;
      let y: number | null;
      if ((lb.yloc === 'ab' || lb.yloc === 'abovebar') && i !== undefined) y = (priceToY(bars[i].high) ?? NaN) - 14;
      else if ((lb.yloc === 'bl' || lb.yloc === 'belowbar') && i !== undefined) y = (priceToY(bars[i].low) ?? NaN) + 14;
      else y = priceToY(lb.y);
      if (y === null || !Number.isFinite(y)) continue;
      bundle.labels.push({ x, y, text: lb.text, color: lb.color, textColor: lb.textcolor, style: lb.style, fontSize: sizePx(lb.size) });
    }
  }
  return bundle;
}
