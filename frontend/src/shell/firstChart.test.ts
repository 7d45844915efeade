import { afterEach, describe, expect, it } from 'vitest';
import { createStore } from 'zustand/vanilla';
import type { AppStoreApi } from '../store/appStore';
import { afterFirstChart, resetFirstChart, SHELL_WAIT_MS, shellShownAtStart, type FrameClock } from './firstChart';

// Frames and timers that run only when the test says so.
function manualClock() {
  let frames: (() => void)[] = [];
  let timers: { at: number; f: () => void }[] = [];
  let now = 0;
  const clock: FrameClock = {
    frame: (f) => void frames.push(f),
    later: (f, ms) => {
      const t = { at: now + ms, f };
      timers.push(t);
      return () => (timers = timers.filter((x) => x !== t));
    },
  };
  return {
    clock,
    frame() {
      const due = frames;
      frames = [];
      due.forEach((f) => f());
    },
    advance(ms: number) {
      now += ms;
      const due = timers.filter((t) => t.at <= now);
      timers = timers.filter((t) => t.at > now);
      due.forEach((t) => t.f());
    },
  };
}

const storeWith = (candlesContextKey: string, error: string | null) => createStore(() => ({ candlesContextKey, error })) as unknown as AppStoreApi;

describe('afterFirstChart', () => {
  afterEach(resetFirstChart);

  it.each([
    ['bars for the chart', { candlesContextKey: '600519.SH|1d|forward' }],
    ['a failure', { error: '无法连接服务器' }],
  ])('shows the shell in the task after the second frame once %s came', (_, answer) => {
    const store = storeWith('', null);
    const t = manualClock();
    let shown = 0;
    afterFirstChart(store, () => shown++, t.clock);
    t.frame();
    t.advance(0);
    expect(shown).toBe(0);
    store.setState(answer as never);
    t.frame();
    t.advance(0);
    expect(shown).toBe(0); // the frame that draws the bars
    t.frame();
    expect(shown).toBe(0);
    t.advance(0);
    expect(shown).toBe(1);
    t.advance(SHELL_WAIT_MS);
    expect(shown).toBe(1);
    expect(shellShownAtStart()).toBe(true);
  });

  it('shows the shell after the longest wait when no answer comes, and at once when mounted again', () => {
    const t = manualClock();
    let shown = 0;
    afterFirstChart(storeWith('', null), () => shown++, t.clock);
    t.advance(SHELL_WAIT_MS - 1);
    t.frame();
    expect(shown).toBe(0);
    t.advance(1);
    expect(shown).toBe(1);
    afterFirstChart(storeWith('', null), () => shown++, t.clock);
    expect(shown).toBe(2);
  });

  it('shows nothing once stopped', () => {
    const store = storeWith('', null);
    const t = manualClock();
    let shown = 0;
    const stop = afterFirstChart(store, () => shown++, t.clock);
    store.setState({ error: 'x' } as never);
    stop();
    t.frame();
    t.frame();
    t.advance(SHELL_WAIT_MS);
    expect(shown).toBe(0);
    expect(shellShownAtStart()).toBe(false);
  });
});
