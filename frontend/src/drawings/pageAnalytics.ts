// The page's own volume profile and anchored VWAP of a drawing, shown until the back end's
// drawing analytics for it have arrived. Same shapes as the back end's answer.

import type { AvwapPoint, VolumeProfile, VolumeProfileBin } from '../types';
import type { ChartBar } from '../kit/tradingTime';
import { barsWithin, firstBarAtOrAfter } from './figures';

const VALUE_AREA_SHARE = 0.7;

export function drawingVolumeProfile(bars: readonly ChartBar[], t1: number, t2: number, rows = 24): VolumeProfile | null {
  const { first, end } = barsWithin(bars, t1, t2);
  if (end <= first || rows < 1) return null;
  let lo = Infinity;
  let hi = -Infinity;
  for (let i = first; i < end; i++) {
    lo = Math.min(lo, bars[i].low);
    hi = Math.max(hi, bars[i].high);
  }
  if (!Number.isFinite(lo) || !Number.isFinite(hi)) return null;
  if (hi <= lo) hi = lo + Math.max(0.01, 0.001 * lo);
  const h = (hi - lo) / rows;
  const up = new Float64Array(rows);
  const down = new Float64Array(rows);
  const rowOf = (p: number) => Math.min(rows - 1, Math.max(0, Math.floor((p - lo) / h)));
  let total = 0;
  for (let i = first; i < end; i++) {
    const b = bars[i];
    const v = b.volume > 0 ? b.volume : 1;
    total += v;
    const r0 = rowOf(b.low);
    const r1 = rowOf(b.high);
    const from = Math.min(r0, r1);
    const to = Math.max(r0, r1);
    const share = v / (to - from + 1);
    const side = b.close >= b.open ? up : down;
    for (let r = from; r <= to; r++) side[r] += share;
  }
  const bins: VolumeProfileBin[] = [];
  let poc = 0;
  for (let r = 0; r < rows; r++) {
    const totalVolume = up[r] + down[r];
    bins.push({
      priceLow: lo + r * h,
      priceHigh: lo + (r + 1) * h,
      priceMid: lo + (r + 0.5) * h,
      upVolume: up[r],
      downVolume: down[r],
      totalVolume,
    });
    if (totalVolume > bins[poc].totalVolume) poc = r;
  }
  let top = poc;
  let bottom = poc;
  let area = bins[poc].totalVolume;
  while (area < VALUE_AREA_SHARE * total && (top < rows - 1 || bottom > 0)) {
    const above = top < rows - 1 ? bins[top + 1].totalVolume : -1;
    const below = bottom > 0 ? bins[bottom - 1].totalVolume : -1;
    if (top < rows - 1 && above >= below) area += bins[++top].totalVolume;
    else area += bins[--bottom].totalVolume;
  }
  return {
    bins,
    pocPrice: bins[poc].priceMid,
    pocVolume: bins[poc].totalVolume,
    vahPrice: bins[top].priceHigh,
    valPrice: bins[bottom].priceLow,
    totalVolume: total,
    minPrice: lo,
    maxPrice: hi,
  };
}

export function anchoredVwapSeries(bars: readonly ChartBar[], t: number): AvwapPoint[] {
  const out: AvwapPoint[] = [];
  let sumWTp = 0;
  let sumWTp2 = 0;
  let sumW = 0;
  for (let i = firstBarAtOrAfter(bars, t); i < bars.length; i++) {
    const b = bars[i];
    const tp = (b.high + b.low + b.close) / 3;
    const w = b.volume > 0 ? b.volume : 1;
    sumWTp += w * tp;
    sumWTp2 += w * tp * tp;
    sumW += w;
    const vwap = sumWTp / sumW;
    const dev = Math.sqrt(Math.max(0, sumWTp2 / sumW - vwap * vwap));
    out.push({ time: b.ts, vwap, upper: vwap + dev, lower: vwap - dev });
  }
  return out;
}
