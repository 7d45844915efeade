// Magnet snapping: a point near a bar jumps to that bar's time and to the nearest of its
// high, low, open and close.

import type { DrawingPoint } from '../types';
import { estimateBarInterval, nearestBar, type ChartBar } from '../kit/tradingTime';
import type { MagnetMode } from '../store/drawingSlice';

// Pixels within which the weak magnet snaps; without a price scale it snaps within 1.5 %.
export const MAGNET_PIXELS = 16;
const MAGNET_SHARE = 0.015;
// How far beyond the first and last bar (in bar steps) a point can still snap.
const REACH_STEPS = 0.6;

export function magnetSnap(
  bars: readonly ChartBar[],
  time: number,
  price: number,
  mode: MagnetMode,
  priceToY?: ((price: number) => number | null) | null,
  pointerY?: number | null,
  threshold = MAGNET_PIXELS,
): DrawingPoint {
  const unchanged = { time, price };
  if ((mode !== 'weak' && mode !== 'strong') || bars.length === 0) return unchanged;
  const step = estimateBarInterval(bars);
  if (time > bars[bars.length - 1].ts + REACH_STEPS * step || time < bars[0].ts - REACH_STEPS * step) return unchanged;
  const bar = nearestBar(bars, time);
  if (!bar) return unchanged;
  let value = bar.high;
  for (const v of [bar.low, bar.open, bar.close]) {
    if (Math.abs(v - price) < Math.abs(value - price)) value = v;
  }
  const snapped = { time: bar.ts, price: value };
  if (mode === 'strong') return snapped;
  if (priceToY && pointerY !== undefined && pointerY !== null) {
    const y = priceToY(value);
    return y !== null && Number.isFinite(y) && Math.abs(y - pointerY) <= threshold ? snapped : unchanged;
  }
  return price !== 0 && Math.abs(value - price) / Math.abs(price) <= MAGNET_SHARE ? snapped : unchanged;
}
