import { describe, expect, it } from 'vitest';
import type { ChartEvent } from '../types';
import { hitBadge, placeBadges } from './eventBadges';

const ev = (time: number, kind: string, title = kind): ChartEvent => ({ time, kind, title, detail: '' });
const times = [100, 200, 300, 400];
const xOf = (t: number) => (t === 400 ? null : t); // the last bar has no coordinate

describe('badge placement', () => {
  it('shows one badge per bar and kind, and D and E on one bar 21 px apart with E on the left', () => {
    const placed = placeBadges([ev(200, 'D', 'd1'), ev(200, 'D', 'd2'), ev(200, 'E')], times, xOf);
    expect(placed.map((b) => [b.event.kind, b.x])).toEqual([
      ['E', 200],
      ['D', 221],
    ]);
    expect(placed[1].event.title).toBe('d1');
  });

  it.each([
    [160, 200],
    [140, 100],
    [150, 100], // exactly in the middle: the earlier bar
  ])('an event at %d snaps to the bar at %d', (t, x) => {
    expect(placeBadges([ev(t, 'D')], times, xOf).map((b) => b.x)).toEqual([x]);
  });

  it('leaves out events outside the bars and bars without a coordinate', () => {
    expect(placeBadges([ev(50, 'D'), ev(450, 'E'), ev(400, 'D')], times, xOf)).toEqual([]);
    expect(placeBadges([ev(100, 'D')], [], xOf)).toEqual([]);
  });

  it('pushes crowded badges right', () => {
    const placed = placeBadges([ev(100, 'D'), ev(105, 'E')], [100, 105], (t) => t);
    expect(placed.map((b) => b.x)).toEqual([100, 121]);
  });

  it('hits the last drawn badge within 12 px', () => {
    const placed = placeBadges([ev(100, 'D'), ev(200, 'E')], times, xOf);
    expect(hitBadge(placed, 105, 50)).toBeNull(); // not drawn yet
    for (const b of placed) b.y = 50;
    expect(hitBadge(placed, 105, 55)?.event.kind).toBe('D');
    expect(hitBadge(placed, 130, 50)).toBeNull();
  });
});
