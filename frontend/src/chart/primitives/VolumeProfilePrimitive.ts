// The page-drawn volume profiles of the main pane: "VRVP" (one profile of the bars on
// screen) and "SVP" (one profile per session, with naked points of control extended to
// the right). Bars and session separators are drawn beneath the series, lines and labels
// at its level. Profiles are computed lazily at redraw and cached by what they depend on.

import type { IPrimitivePaneView, Logical } from 'lightweight-charts';
import { upDownColors } from '../../constants';
import type { Candle, IndicatorInstance } from '../../types';
import { PaneView, roundRect, SeriesPrimitive, withAlpha } from '../../kit/primitiveBase';
import { buildSessionProfiles, computeVolumeProfile, profileRows, valueAreaPercent, type Profile, type SessionItem } from './volumeProfile';

export interface VolumeProfileState {
  candles: readonly Candle[];
  timeframe: string;
  indicators: readonly IndicatorInstance[];
  colorScheme: string;
  isDark: boolean;
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const on = (v: number | undefined, dflt: number) => (v ?? dflt) >= 0.5;
const LABEL_FONT = "600 10px -apple-system, BlinkMacSystemFont, 'SF Pro Text', Roboto, sans-serif";

export function profilePriceText(v: number): string {
  if (!Number.isFinite(v)) return '--';
  const a = Math.abs(v);
  return v.toFixed(a >= 1 ? 2 : a >= 0.01 ? 4 : 6);
}

export function profileVolumeText(v: number): string {
  const a = Math.abs(v);
  if (a >= 1e8) return `${(v / 1e8).toFixed(2)}亿`;
  if (a >= 1e4) return `${(v / 1e4).toFixed(1)}万`;
  return String(Math.round(v));
}

interface Frame {
  vrvp: { inst: IndicatorInstance; profile: Profile } | null;
  svp: { inst: IndicatorInstance; items: SessionItem[] } | null;
  count: number;
}

export class VolumeProfilePrimitive extends SeriesPrimitive {
  private state: VolumeProfileState = { candles: [], timeframe: '1d', indicators: [], colorScheme: 'intl', isDark: false };
  private vrvpCache: { key: string; profile: Profile | null } | null = null;
  private svpCache: { key: string; items: SessionItem[] } | null = null;
  private frame: Frame = { vrvp: null, svp: null, count: 0 };
  private readonly below = new PaneView('bottom', (ctx, size) => this.drawBars(ctx, size.width, size.height));
  private readonly level = new PaneView('normal', (ctx, size) => this.drawLines(ctx, size.width, size.height));

  setState(state: VolumeProfileState): void {
    if (state.candles !== this.state.candles || state.timeframe !== this.state.timeframe) {
      this.vrvpCache = null;
      this.svpCache = null;
    }
    this.state = state;
    this.redraw();
  }

  paneViews(): readonly IPrimitivePaneView[] {
    return [this.below, this.level];
  }

  updateAllViews(): void {
    this.frame = this.compute();
  }

  private compute(): Frame {
    const none: Frame = { vrvp: null, svp: null, count: 0 };
    const { candles, indicators, timeframe } = this.state;
    if (!this.chart || !this.series || candles.length === 0) return none;
    const vrvpInst = indicators.find((i) => i.visible && i.kind === 'VRVP');
    const svpInst = indicators.find((i) => i.visible && i.kind === 'SVP');
    if (!vrvpInst && !svpInst) return none;
    const range = this.chart.timeScale().getVisibleLogicalRange();
    if (!range) return none;
    const n = candles.length;
    const from = Math.max(0, Math.floor(range.from));
    const to = Math.min(n - 1, Math.ceil(range.to));
    if (from > to) return none;
    const lastTime = candles[n - 1].time;
    const frame: Frame = { vrvp: null, svp: null, count: n };
    if (vrvpInst) {
      const p = vrvpInst.params;
      const key = `${n}|${lastTime}|${from}|${to}|${profileRows(p.rowSize)}|${valueAreaPercent(p.vaPercent)}`;
      if (this.vrvpCache?.key !== key) {
        this.vrvpCache = { key, profile: computeVolumeProfile(candles, from, to, { rowSize: p.rowSize, vaPercent: p.vaPercent }) };
      }
      if (this.vrvpCache.profile) frame.vrvp = { inst: vrvpInst, profile: this.vrvpCache.profile };
    }
    if (svpInst) {
      const p = svpInst.params;
      const opts = { rowSize: p.rowSize, vaPercent: p.vaPercent, sessionMode: p.sessionMode ?? 0, extendNakedPoc: p.extendNakedPoc ?? 1 };
      const key = `${n}|${lastTime}|${timeframe}|${from}|${to}|${profileRows(p.rowSize)}|${valueAreaPercent(p.vaPercent)}|${opts.sessionMode}|${opts.extendNakedPoc}`;
      if (this.svpCache?.key !== key) this.svpCache = { key, items: buildSessionProfiles(candles, timeframe, { from, to }, opts) };
      frame.svp = { inst: svpInst, items: this.svpCache.items };
    }
    return frame;
  }

  private xOf(index: number): number | null {
    const x = this.chart?.timeScale().logicalToCoordinate(index as Logical);
    return x === null || x === undefined || !Number.isFinite(x) ? null : x;
  }

  private yOf(price: number): number | null {
    const y = this.series?.priceToCoordinate(price);
    return y === null || y === undefined || !Number.isFinite(y) ? null : y;
  }

  // ---- beneath the series ----

  private drawBars(ctx: CanvasRenderingContext2D, width: number, height: number): void {
    const { vrvp, svp } = this.frame;
    const dark = this.state.isDark;
    if (svp) {
      const p = svp.inst.params;
      const widthPct = clamp(p.widthPct ?? 45, 15, 95);
      for (const item of svp.items) {
        const l = this.xOf(item.startIdx);
        const r = this.xOf(item.endIdx);
        if (l === null && r === null) continue;
        const left = l ?? 0;
        const right = r ?? width;
        if (right < 0 || left > width) continue;
        const sessionWidth = Math.max(18, right - left);
        const profileWidth = Math.max(10, (sessionWidth * widthPct) / 100);
        if (left > 1) {
          ctx.save();
          ctx.strokeStyle = dark ? 'rgba(148, 163, 184, 0.14)' : 'rgba(100, 116, 139, 0.16)';
          ctx.lineWidth = 1;
          ctx.setLineDash([3, 3]);
          ctx.beginPath();
          ctx.moveTo(Math.round(left) + 0.5, 0);
          ctx.lineTo(Math.round(left) + 0.5, height);
          ctx.stroke();
          ctx.restore();
        }
        this.drawProfile(ctx, item.profile, left, 1, profileWidth, p.volMode ?? 0);
      }
    }
    if (vrvp) {
      const p = vrvp.inst.params;
      const profileWidth = Math.max(24, (width * clamp(p.widthPct ?? 30, 10, 80)) / 100);
      const leftSide = Math.round(p.placement ?? 0) === 1;
      this.drawProfile(ctx, vrvp.profile, leftSide ? 0 : width, leftSide ? 1 : -1, profileWidth, p.volMode ?? 0);
    }
  }

  // dir 1: grows to the right of the anchor; -1: to the left.
  private drawProfile(ctx: CanvasRenderingContext2D, profile: Profile, anchor: number, dir: 1 | -1, profileWidth: number, volModeRaw: number) {
    const dark = this.state.isDark;
    const { upColor, downColor } = upDownColors(this.state.colorScheme);
    const volMode = Math.round(volModeRaw);
    const pocVolume = Math.max(1e-9, profile.pocVolume);
    const maxDelta = Math.max(1e-9, profile.maxAbsDelta);
    const span = (from: number, length: number) => (dir === 1 ? [anchor + from, length] : [anchor - from - length, length]);
    ctx.save();
    profile.bins.forEach((row, i) => {
      if (row.totalVolume <= 0) return;
      const y1 = this.yOf(row.priceLow);
      const y2 = this.yOf(row.priceHigh);
      if (y1 === null || y2 === null) return;
      const top = Math.min(y1, y2);
      const band = Math.abs(y1 - y2);
      const thick = band > 3 ? Math.max(1.2, band - 1) : Math.max(1.2, band - 0.3);
      const y = top + (band - thick) / 2;
      const inVa = i >= profile.valIdx && i <= profile.vahIdx;
      const alpha = inVa ? (dark ? 0.52 : 0.45) : dark ? 0.17 : 0.14;
      let outline: number;
      if (volMode === 1) {
        outline = (row.totalVolume / pocVolume) * profileWidth;
        ctx.fillStyle = withAlpha('#2962ff', alpha);
        const [x, w] = span(0, outline);
        ctx.fillRect(x, y, w, thick);
      } else if (volMode === 2) {
        outline = (Math.abs(row.delta) / maxDelta) * profileWidth;
        ctx.fillStyle = withAlpha(row.delta >= 0 ? upColor : downColor, inVa ? 0.62 : 0.24);
        const [x, w] = span(0, outline);
        ctx.fillRect(x, y, w, thick);
      } else {
        const upLen = (row.upVolume / pocVolume) * profileWidth;
        const downLen = (row.downVolume / pocVolume) * profileWidth;
        outline = upLen + downLen;
        // Growing right the up bar starts at the anchor; growing left the down bar touches it.
        const [first, firstLen, second, secondLen, firstColor, secondColor] =
          dir === 1 ? [0, upLen, upLen, downLen, upColor, downColor] : [0, downLen, downLen, upLen, downColor, upColor];
        ctx.fillStyle = withAlpha(firstColor, alpha);
        const [x1, w1] = span(first, firstLen);
        ctx.fillRect(x1, y, w1, thick);
        ctx.fillStyle = withAlpha(secondColor, alpha);
        const [x2, w2] = span(second, secondLen);
        ctx.fillRect(x2, y, w2, thick);
      }
      if (i === profile.pocIdx) {
        const [x, w] = span(0, outline);
        ctx.strokeStyle = dark ? 'rgba(250, 204, 21, 0.78)' : 'rgba(217, 119, 6, 0.82)';
        ctx.lineWidth = 1;
        ctx.strokeRect(x + 0.5, y + 0.5, Math.max(0, w - 1), Math.max(0, thick - 1));
      }
    });
    ctx.restore();
  }

  // ---- at the series' level ----

  private drawLines(ctx: CanvasRenderingContext2D, width: number, height: number): void {
    const { vrvp, svp, count } = this.frame;
    const dark = this.state.isDark;
    const pocColor = dark ? '#facc15' : '#d97706';
    const vaColor = dark ? 'rgba(96, 165, 250, 0.78)' : 'rgba(37, 99, 235, 0.75)';
    ctx.save();
    if (svp) {
      const p = svp.inst.params;
      const naked = on(p.extendNakedPoc, 1);
      const vaLines = on(p.showVaLines, 1);
      for (const item of svp.items) {
        const left = this.xOf(item.startIdx) ?? -20;
        const right = this.xOf(item.endIdx) ?? width + 20;
        const touches = right >= 0 && left <= width;
        const pocY = this.yOf(item.profile.pocPrice);
        if (pocY !== null && pocY >= -4 && pocY <= height + 4) {
          if (touches) hline(ctx, Math.max(0, left), Math.min(width, Math.max(left + 12, right)), pocY, pocColor, 1.6, []);
          if (naked && item.endIdx < count - 1) {
            const touchedX = item.pocTouchedIdx === null ? width : (this.xOf(item.pocTouchedIdx) ?? width);
            const end = Math.min(width, touchedX);
            if (end > right && end >= 0) {
              hline(ctx, Math.max(0, right), end, pocY, dark ? 'rgba(250, 204, 21, 0.62)' : 'rgba(217, 119, 6, 0.65)', 1.1, [4, 3]);
            }
          }
        }
        if (vaLines && touches) {
          for (const price of [item.profile.vahPrice, item.profile.valPrice]) {
            const y = this.yOf(price);
            if (y !== null && y >= 0 && y <= height) hline(ctx, Math.max(0, left), Math.min(width, right), y, vaColor, 1, [3, 3]);
          }
        }
      }
    }
    if (vrvp) {
      const p = vrvp.inst.params;
      const { profile } = vrvp;
      const leftSide = Math.round(p.placement ?? 0) === 1;
      const profileWidth = Math.max(24, (width * clamp(p.widthPct ?? 30, 10, 80)) / 100);
      const [x1, x2] = on(p.extendPoc, 1) ? [0, width] : leftSide ? [0, profileWidth] : [width - profileWidth, width];
      const anchor = leftSide ? 6 : width - 6;
      const inside = (y: number | null): y is number => y !== null && y >= 6 && y <= height - 6;
      const pocY = this.yOf(profile.pocPrice);
      if (inside(pocY)) {
        hline(ctx, x1, x2, pocY, pocColor, 1.75, []);
        label(
          ctx,
          `POC ${profilePriceText(profile.pocPrice)} (${profileVolumeText(profile.pocVolume)})`,
          anchor,
          pocY,
          leftSide,
          dark ? 'rgba(202, 138, 4, 0.92)' : 'rgba(217, 119, 6, 0.92)',
        );
      }
      if (on(p.showVaLines, 1)) {
        for (const [name, price] of [
          ['VAH', profile.vahPrice],
          ['VAL', profile.valPrice],
        ] as const) {
          const y = this.yOf(price);
          if (!inside(y)) continue;
          hline(ctx, x1, x2, y, vaColor, 1.1, [4, 3]);
          if (pocY === null || Math.abs(pocY - y) > 18) {
            label(ctx, `${name} ${profilePriceText(price)}`, anchor, y, leftSide, dark ? 'rgba(37, 99, 235, 0.82)' : 'rgba(37, 99, 235, 0.85)');
          }
        }
      }
    }
    ctx.restore();
  }
}

function hline(ctx: CanvasRenderingContext2D, x1: number, x2: number, y: number, color: string, width: number, dash: number[]) {
  const yy = Math.round(y) + 0.5;
  ctx.strokeStyle = color;
  ctx.lineWidth = width;
  ctx.setLineDash(dash);
  ctx.beginPath();
  ctx.moveTo(x1, yy);
  ctx.lineTo(x2, yy);
  ctx.stroke();
  ctx.setLineDash([]);
}

function label(ctx: CanvasRenderingContext2D, text: string, anchor: number, y: number, startsAtAnchor: boolean, fill: string) {
  ctx.font = LABEL_FONT;
  const w = ctx.measureText(text).width + 10;
  const left = startsAtAnchor ? anchor : anchor - w;
  roundRect(ctx, left, y - 7.5, w, 15, 3);
  ctx.fillStyle = fill;
  ctx.fill();
  ctx.fillStyle = '#ffffff';
  ctx.textBaseline = 'middle';
  ctx.fillText(text, left + 5, y);
}
