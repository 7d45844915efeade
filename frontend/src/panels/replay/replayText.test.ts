import { describe, expect, it } from 'vitest';
import { bars } from '../../testing/fakeHost';
import { replayInterval, replayProgress } from './replayText';

describe('replay bar texts', () => {
  it('steps every max(80, 1000 / speed) ms', () => {
    expect([1, 2, 5, 10, 20].map(replayInterval)).toEqual([1000, 500, 200, 100, 80]);
  });

  it('shows the cut-off bar', () => {
    const candles = bars(10, 1_700_000_000, 86_400, 10);
    const date = new Date(candles[3].date_ms).toLocaleDateString('zh-CN');
    expect(replayProgress(candles, 3)).toBe(`4/10 · ${date} · 收 13.00`);
    const noDate = [{ ...candles[0], date_ms: 0 }];
    expect(replayProgress(noDate, 0)).toBe(`1/1 · ${new Date(candles[0].time * 1000).toLocaleDateString('zh-CN')} · 收 10.00`);
    expect(replayProgress([], 5)).toBe('6/0 · --');
  });
});
