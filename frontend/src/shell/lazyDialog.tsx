import { useEffect, useState, type ComponentType } from 'react';

// A dialog whose module is fetched when it is first shown; nothing is shown while it loads,
// and a failed fetch is tried again at the next opening. Unlike a suspending lazy component
// it never waits for the renderer's reveal throttle, so the first opening is as quick as
// the fetch.
export function lazyDialog<P extends object>(load: () => Promise<{ default: ComponentType<P> }>): ComponentType<P> {
  let loaded: ComponentType<P> | null = null;
  let pending: Promise<void> | null = null;
  const fetchModule = () =>
    (pending ??= load().then(
      (m) => {
        loaded = m.default;
      },
      () => {
        pending = null;
      },
    ));

  return function LazyDialog(props: P) {
    const [, setReady] = useState(loaded !== null);
    useEffect(() => {
      if (loaded) return;
      let live = true;
      void fetchModule().then(() => live && setReady(loaded !== null));
      return () => {
        live = false;
      };
    }, []);
    const Dialog = loaded;
    return Dialog ? <Dialog {...props} /> : null;
  };
}
