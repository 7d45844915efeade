// Where the dividend ("D") and earnings ("E") badges go along the bottom of the main pane.

import type { ChartEvent } from '../types';

export interface PlacedBadge {
  x: number;
  y: number; // 0 until drawn
  event: ChartEvent;
}

export const BADGE_GAP = 21;

function nearestTime(times: readonly number[], t: number): number {
  let lo = 0;
  let hi = times.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (times[mid] < t) lo = mid + 1;
    else hi = mid;
  }
  if (lo >= times.length) return times[times.length - 1];
  if (lo > 0 && t - times[lo - 1] <= times[lo] - t) return times[lo - 1];
  return times[lo];
}

// Events snapped to the nearest bar (the earlier on a tie), one per bar and kind, sorted by
// x ("E" first at equal x) and pushed apart to at least BADGE_GAP px.
export function placeBadges(events: readonly ChartEvent[], barTimes: readonly number[], xOfTime: (t: number) => number | null): PlacedBadge[] {
  if (events.length === 0 || barTimes.length === 0) return [];
  const first = barTimes[0];
  const last = barTimes[barTimes.length - 1];
  const seen = new Set<string>();
  const placed: PlacedBadge[] = [];
  for (const ev of events) {
    if (!Number.isFinite(ev.time) || ev.time < first || ev.time > last) continue;
    const t = nearestTime(barTimes, ev.time);
    const key = `${t}|${ev.kind}`;
    if (seen.has(key)) continue;
    seen.add(key);
    const x = xOfTime(t);
    if (x === null || !Number.isFinite(x)) continue;
    placed.push({ x, y: 0, event: ev });
  }
  placed.sort((a, b) => a.x - b.x || (a.event.kind === 'E' ? -1 : 0) - (b.event.kind === 'E' ? -1 : 0));
  for (let i = 1; i < placed.length; i++) {
    if (placed[i].x - placed[i - 1].x < BADGE_GAP) placed[i].x = placed[i - 1].x + BADGE_GAP;
  }
  return placed;
}

// The badge under a point: the last drawn one whose centre is within 12 px.
export function hitBadge(placed: readonly PlacedBadge[], x: number, y: number): PlacedBadge | null {
  for (let i = placed.length - 1; i >= 0; i--) {
    const b = placed[i];
    if (b.y > 0 && Math.hypot(b.x - x, b.y - y) <= 12) return b;
  }
  return null;
}
