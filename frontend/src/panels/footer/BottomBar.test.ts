import { describe, expect, it } from 'vitest';
import { chinaClock } from './BottomBar';

describe('footer clock', () => {
  it('shows China time on a 24-hour clock', () => {
    expect(chinaClock(Date.UTC(2024, 0, 1, 16, 5, 9))).toBe('00:05:09 UTC+8');
    expect(chinaClock(Date.UTC(2024, 6, 1, 7, 30, 0))).toBe('15:30:00 UTC+8');
  });
});
