import { describe, expect, it } from 'vitest';
import { bars } from '../../testing/fakeHost';
import { replayInterval, replayProgress } from './replayText';

describe('replay bar texts', () => {
  it('steps every max(80, 1000 / speed) ms', () => {
    expect([1, 2, 5, 10, 20].map(replayInterval)).toEqual([1000, 500, 200, 100, 80]);
  });

  it('shows the cut-off bar with its China date, whatever the time zone', () => {
    const zone = process.env.TZ;
    // Daily bars at China midnight: the previous evening in UTC and in New York.
    const midnight = Date.UTC(2024, 2, 3, 16) / 1000;
    const candles = bars(10, midnight, 86_400, 10);
    try {
      for (const tz of ['America/New_York', 'UTC', 'Asia/Shanghai']) {
        process.env.TZ = tz;
        expect(replayProgress(candles, 3)).toBe('4/10 · 2024/3/7 · 收 13.00');
        expect(replayProgress([{ ...candles[0], date_ms: 0 }], 0)).toBe('1/1 · 2024/3/4 · 收 10.00');
      }
    } finally {
      if (zone === undefined) delete process.env.TZ;
      else process.env.TZ = zone;
    }
    expect(replayProgress([], 5)).toBe('6/0 · --');
  });
});
