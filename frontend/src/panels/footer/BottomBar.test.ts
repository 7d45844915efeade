import { describe, expect, it } from 'vitest';
import { chinaClock, presetsThatFit } from './BottomBar';

describe('footer clock', () => {
  it('shows China time on a 24-hour clock', () => {
    expect(chinaClock(Date.UTC(2024, 0, 1, 16, 5, 9))).toBe('00:05:09 UTC+8');
    expect(chinaClock(Date.UTC(2024, 6, 1, 7, 30, 0))).toBe('15:30:00 UTC+8');
  });
});

describe('range presets in a short bar', () => {
  const widths = [35, 35, 47, 47, 47, 38, 35, 35, 40]; // 1天 … 全部
  it.each([
    ['all fit', 1000, 9],
    ['exactly fit', 359 + 18, 9],
    ['one short: the last goes into the menu', 359 + 17, 8],
    ['room for three and the menu', 200, 3],
    ['no room at all', 20, 0],
  ])('%s', (_name, room, count) => {
    expect(presetsThatFit(widths, room, 30, 2)).toBe(count);
  });
});
