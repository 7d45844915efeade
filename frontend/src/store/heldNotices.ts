// Holds a store's change notices for a short while. Writes change the state at once, so
// actions and answers read it as always; only the subscribers (the page's components and
// the chart) hear of the writes late: once, when the hold ends, with the state from before
// the hold as the previous one. A switch of instrument, timeframe or adjustment holds them
// until its bars are stored, so that the page renders and paints it once instead of once
// for the switch and again for its bars.
import type { StoreApi } from 'zustand/vanilla';

export interface HeldNotices {
  // Starts a hold, or keeps the one under way (and its end): it ends at `end()` or
  // after `limitMs`, whichever comes first.
  hold(): void;
  end(): void;
}

type Listener<S> = (state: S, prev: S) => void;

export function holdNotices<S>(store: StoreApi<S>, limitMs: number): HeldNotices {
  const listeners = new Set<Listener<S>>();
  let held = false;
  let before: S | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const tell = (state: S, prev: S) => {
    for (const l of listeners) l(state, prev);
  };
  store.subscribe((state, prev) => {
    if (!held) tell(state, prev);
    else if (before === null) before = prev;
  });
  store.subscribe = (listener) => {
    listeners.add(listener);
    return () => listeners.delete(listener);
  };
  const end = () => {
    if (!held) return;
    held = false;
    if (timer !== null) clearTimeout(timer);
    timer = null;
    const prev = before;
    before = null;
    if (prev !== null) tell(store.getState(), prev);
  };
  return {
    hold() {
      if (held) return;
      held = true;
      timer = setTimeout(end, limitMs);
    },
    end,
  };
}
