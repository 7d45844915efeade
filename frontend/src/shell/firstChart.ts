import type { AppStore, AppStoreApi } from '../store/appStore';

// The chart paints before the rest of the shell mounts: the toolbars and the panels would
// cost the first frame a few hundred milliseconds. They mount in the task after the frame
// that drew the first answer for the chart (bars, none, or an error), and at the latest
// after SHELL_WAIT_MS, so that an answer that never comes hides nothing for long.
export const SHELL_WAIT_MS = 1500;

const answered = (s: AppStore) => s.candlesContextKey !== '' || s.error !== null;

// Once shown, a shell mounted again shows everything at once.
let shown = false;

export interface FrameClock {
  frame(f: () => void): void;
  later(f: () => void, ms: number): () => void;
}

const browserClock: FrameClock = {
  frame: (f) => void requestAnimationFrame(() => f()),
  later: (f, ms) => {
    const id = setTimeout(f, ms);
    return () => clearTimeout(id);
  },
};

export const shellShownAtStart = () => shown;

// Calls `show` once the first chart has painted; the answer stops the wait.
export function afterFirstChart(store: AppStoreApi, show: () => void, clock: FrameClock = browserClock): () => void {
  let live = true;
  let unsubscribe = () => {};
  let cancelTimer = () => {};
  const finish = () => {
    if (!live) return;
    live = false;
    unsubscribe();
    cancelTimer();
    shown = true;
    show();
  };
  // Two frames: the first draws the bars, the second begins once that one is on screen.
  const afterPaint = () => clock.frame(() => clock.frame(() => void clock.later(finish, 0)));
  if (shown) {
    finish();
    return () => {};
  }
  cancelTimer = clock.later(finish, SHELL_WAIT_MS);
  if (answered(store.getState())) {
    afterPaint();
  } else {
    unsubscribe = store.subscribe((s) => {
      if (!answered(s)) return;
      unsubscribe();
      unsubscribe = () => {};
      afterPaint();
    });
  }
  return () => {
    live = false;
    unsubscribe();
    cancelTimer();
  };
}

// For tests: the next shell waits for its first chart again.
export function resetFirstChart(): void {
  shown = false;
}
