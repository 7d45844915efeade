// Paints what Pine scripts draw freely, as a primitive on the main series: background
// colours, fills and boxes beneath the series; lines, shapes and labels above everything.
// All text is drawn as canvas text. Its state holds real Unix seconds; the chart holds
// chart times (China time, see chinaTime.ts), converted here.

import type { CanvasRenderingTarget2D } from 'fancy-canvas';
import type {
  IChartApi,
  IPrimitivePaneRenderer,
  IPrimitivePaneView,
  ISeriesApi,
  ISeriesPrimitive,
  SeriesAttachedParameter,
  SeriesType,
  Time,
} from 'lightweight-charts';
import { fromChartTime, toChartTime } from '../kit/chinaTime';
import type { PineOverlay } from '../store/pineSlice';
import { computeBundle, emptyBundle, type Bundle, type LabelPx, type PaneBar, type ShapePx } from './overlayBundle';

const SANS = '-apple-system, BlinkMacSystemFont, sans-serif';
const MONO = 'ui-monospace, SFMono-Regular, Menlo, monospace';
type Ctx = CanvasRenderingContext2D;

export function dashOf(style: string): number[] {
  if (style.includes('dashed')) return [6, 4];
  if (style.includes('dotted')) return [2, 3];
  return [];
}

const none = (c: string) => !c || c === 'na';

function drawLower(ctx: Ctx, b: Bundle) {
  for (const s of b.strips) {
    if (s.x2 < 0 || s.x1 > b.width) continue;
    ctx.fillStyle = s.color;
    ctx.fillRect(s.x1, 0, Math.max(1, s.x2 - s.x1), b.height);
  }
  for (const f of b.fills) {
    ctx.fillStyle = f.color;
    ctx.beginPath();
    f.points.forEach((p, i) => (i === 0 ? ctx.moveTo(p.x, p.top) : ctx.lineTo(p.x, p.top)));
    for (let i = f.points.length - 1; i >= 0; i--) ctx.lineTo(f.points[i].x, f.points[i].bottom);
    ctx.closePath();
    ctx.fill();
  }
  for (const box of b.boxes) {
    const left = Math.min(box.x1, box.x2);
    const top = Math.min(box.y1, box.y2);
    const w = Math.max(2, Math.abs(box.x2 - box.x1));
    const h = Math.max(2, Math.abs(box.y2 - box.y1));
    if (left + w < -40 || left > b.width + 40) continue;
    if (!none(box.bgcolor)) {
      ctx.fillStyle = box.bgcolor;
      ctx.fillRect(left, top, w, h);
    }
    if (box.borderWidth > 0 && !none(box.borderColor)) {
      ctx.setLineDash(dashOf(box.borderStyle));
      ctx.lineWidth = box.borderWidth;
      ctx.strokeStyle = box.borderColor;
      ctx.strokeRect(left, top, w, h);
      ctx.setLineDash([]);
    }
    if (box.text) {
      ctx.font = `${box.fontSize}px ${SANS}`;
      ctx.fillStyle = box.textColor;
      const h2 = box.halign.includes('left') ? 'left' : box.halign.includes('right') ? 'right' : 'center';
      const v2 = box.valign.includes('top') ? 'top' : box.valign.includes('bottom') ? 'bottom' : 'middle';
      ctx.textAlign = h2;
      ctx.textBaseline = v2;
      const x = h2 === 'left' ? left + 4 : h2 === 'right' ? left + w - 4 : left + w / 2;
      const y = v2 === 'top' ? top + 4 : v2 === 'bottom' ? top + h - 4 : top + h / 2;
      ctx.fillText(box.text, x, y);
    }
  }
}

function drawShape(ctx: Ctx, s: ShapePx, width: number, height: number) {
  if (s.x < -48 || s.x > width + 48 || s.y < -48 || s.y > height + 48) return;
  const size = Math.max(4, 0.45 * s.size);
  ctx.fillStyle = s.color;
  ctx.strokeStyle = s.color;
  const kind = s.shape;
  let textDrawn = false;
  if (s.char) {
    ctx.font = `bold ${Math.max(11, s.size + 2)}px ${SANS}`;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText(s.char, s.x, s.y);
  } else if (kind.includes('triangle_up') || kind.includes('arrow_up') || kind.includes('triangle_down') || kind.includes('arrow_down')) {
    const up = kind.includes('up');
    ctx.beginPath();
    ctx.moveTo(s.x, up ? s.y - size : s.y + size);
    ctx.lineTo(s.x - size, up ? s.y + size : s.y - size);
    ctx.lineTo(s.x + size, up ? s.y + size : s.y - size);
    ctx.closePath();
    ctx.fill();
  } else if (kind.includes('diamond')) {
    ctx.beginPath();
    ctx.moveTo(s.x, s.y - size);
    ctx.lineTo(s.x + size, s.y);
    ctx.lineTo(s.x, s.y + size);
    ctx.lineTo(s.x - size, s.y);
    ctx.closePath();
    ctx.fill();
  } else if (kind.includes('xcross') || kind.includes('cross')) {
    const d = kind.includes('xcross') ? 0.75 * size : size;
    ctx.lineWidth = 1.8;
    ctx.beginPath();
    if (kind.includes('xcross')) {
      ctx.moveTo(s.x - d, s.y - d);
      ctx.lineTo(s.x + d, s.y + d);
      ctx.moveTo(s.x + d, s.y - d);
      ctx.lineTo(s.x - d, s.y + d);
    } else {
      ctx.moveTo(s.x - d, s.y);
      ctx.lineTo(s.x + d, s.y);
      ctx.moveTo(s.x, s.y - d);
      ctx.lineTo(s.x, s.y + d);
    }
    ctx.stroke();
  } else if (kind.includes('label_up') || kind.includes('label_down')) {
    const up = kind.includes('label_up');
    const text = s.text || (up ? '▲' : '▼');
    ctx.font = `600 ${Math.max(9, s.size - 1)}px ${SANS}`;
    const w = ctx.measureText(text).width + 8;
    const top = up ? s.y - 2 : s.y - 13;
    ctx.beginPath();
    ctx.roundRect(s.x - w / 2, top, w, 15, 3);
    ctx.fill();
    ctx.fillStyle = s.textColor || '#ffffff';
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText(text, s.x, top + 7.5);
    textDrawn = true;
  } else {
    ctx.beginPath();
    ctx.arc(s.x, s.y, 0.85 * size, 0, Math.PI * 2);
    ctx.fill();
  }
  if (s.text && !textDrawn) {
    ctx.font = `600 ${Math.max(9, s.size - 1)}px ${SANS}`;
    ctx.fillStyle = s.textColor || s.color || '#e2e8f0';
    ctx.textAlign = 'center';
    const above = s.location === 'AboveBar' || s.location === 'Top';
    ctx.textBaseline = above ? 'bottom' : 'top';
    ctx.fillText(s.text, s.x, above ? s.y - size - 2 : s.y + size + 2);
  }
}

function drawLabel(ctx: Ctx, l: LabelPx, width: number, height: number) {
  if (!l.text) return;
  ctx.font = `500 ${l.fontSize}px ${MONO}`;
  const lines = l.text.split('\n');
  const lineHeight = l.fontSize + 4;
  const w = Math.max(...lines.map((t) => ctx.measureText(t).width)) + 16;
  const h = lines.length * lineHeight + 10;
  const style = l.style;
  let x = style.includes('label_left') ? l.x + 8 : style.includes('label_right') ? l.x - 8 - w : l.x - w / 2;
  let y = style.includes('label_up') ? l.y + 6 : style.includes('label_down') ? l.y - 6 - h : l.y - h / 2;
  if (style.includes('label_left') && l.x >= 0 && l.x <= width + 60 && l.y >= -h && l.y <= height + h) {
    x = Math.min(Math.max(6, x), width - w - 6);
    y = Math.min(Math.max(6, y), height - h - 6);
  } else if (x + w < 0 || x > width || y + h < 0 || y > height) return;
  if (!style.includes('none')) {
    ctx.fillStyle = l.color || '#0f172ae6';
    ctx.strokeStyle = 'rgba(148, 163, 184, 0.35)';
    ctx.lineWidth = 1;
    ctx.beginPath();
    ctx.roundRect(x, y, w, h, 5);
    ctx.fill();
    ctx.stroke();
  }
  ctx.fillStyle = l.textColor || '#e2e8f0';
  ctx.textAlign = 'left';
  ctx.textBaseline = 'top';
  lines.forEach((t, i) => ctx.fillText(t, x + 8, y + 5 + i * lineHeight));
}

function drawUpper(ctx: Ctx, b: Bundle) {
  for (const l of b.lines) {
    if (Math.max(l.x1, l.x2) < -40 || Math.min(l.x1, l.x2) > b.width + 40) continue;
    ctx.strokeStyle = l.color || '#2962ff';
    ctx.lineWidth = Math.max(1, l.width);
    ctx.setLineDash(dashOf(l.style));
    ctx.beginPath();
    ctx.moveTo(l.x1, l.y1);
    ctx.lineTo(l.x2, l.y2);
    ctx.stroke();
    ctx.setLineDash([]);
  }
  for (const s of b.shapes) drawShape(ctx, s, b.width, b.height);
  for (const l of b.labels) drawLabel(ctx, l, b.width, b.height);
}

class LayerView implements IPrimitivePaneView {
  constructor(
    private readonly owner: PineOverlayPrimitive,
    private readonly layer: 'bottom' | 'top',
  ) {}
  zOrder() {
    return this.layer;
  }
  renderer(): IPrimitivePaneRenderer {
    const bundle = this.owner.bundle;
    const draw = this.layer === 'bottom' ? drawLower : drawUpper;
    return {
      draw: (target: CanvasRenderingTarget2D) =>
        target.useMediaCoordinateSpace(({ context }) => {
          context.save();
          draw(context, bundle);
          context.restore();
        }),
    };
  }
}

export class PineOverlayPrimitive implements ISeriesPrimitive<Time> {
  bundle: Bundle = emptyBundle();
  private chart: IChartApi | null = null;
  private series: ISeriesApi<SeriesType> | null = null;
  private requestUpdate: (() => void) | null = null;
  private bars: readonly PaneBar[] = [];
  private scripts: readonly PineOverlay[] = [];
  private readonly views = [new LayerView(this, 'bottom'), new LayerView(this, 'top')];
  private memo: unknown[] | null = null;

  attached(p: SeriesAttachedParameter<Time>) {
    this.chart = p.chart as IChartApi;
    this.series = p.series as ISeriesApi<SeriesType>;
    this.requestUpdate = p.requestUpdate;
    this.updateAllViews();
  }

  detached() {
    this.chart = null;
    this.series = null;
    this.requestUpdate = null;
    this.memo = null;
  }

  setState(bars: readonly PaneBar[], scripts: readonly PineOverlay[]) {
    this.bars = bars;
    this.scripts = scripts;
    this.updateAllViews();
    this.requestUpdate?.();
  }

  updateAllViews() {
    const chart = this.chart;
    const series = this.series;
    // Nothing to draw needs no layout read (the element's size) in the middle of a paint.
    if (!chart || !series || !this.scripts.some((o) => o.visible)) {
      this.bundle = emptyBundle();
      this.memo = null;
      return;
    }
    const el = chart.chartElement();
    const range = chart.timeScale().getVisibleRange();
    const timeToX = (t: number) => chart.timeScale().timeToCoordinate(toChartTime(t) as Time);
    const priceToY = (p: number) => series.priceToCoordinate(p);
    // The chart redraws for every crosshair move too; the bundle changes only with the
    // state, the size and the mapping of times and prices to pixels.
    const bars = this.bars;
    const memo = [
      bars,
      this.scripts,
      el.clientWidth,
      el.clientHeight,
      range?.from,
      range?.to,
      bars.length > 0 ? timeToX(bars[0].ts) : null,
      bars.length > 0 ? timeToX(bars[bars.length - 1].ts) : null,
      priceToY(0),
      priceToY(1),
    ];
    if (this.memo && this.memo.every((v, i) => v === memo[i])) return;
    this.memo = memo;
    this.bundle = computeBundle({
      width: el.clientWidth,
      height: el.clientHeight,
      bars,
      scripts: this.scripts,
      timeToX,
      priceToY,
      visibleRange: range ? { from: fromChartTime(Number(range.from)), to: fromChartTime(Number(range.to)) } : null,
    });
  }

  paneViews() {
    return this.views;
  }
}
