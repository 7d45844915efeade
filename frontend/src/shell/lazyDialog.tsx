import { useEffect, useState, type ComponentType } from 'react';
import { lazyModule } from './lazyModule';

// A dialog whose module is fetched when it is first shown; nothing is shown while it loads,
// and a failed fetch is tried again at the next opening. Unlike a suspending lazy component
// it never waits for the renderer's reveal throttle, so the first opening is as quick as
// the fetch.
export function lazyDialog<P extends object>(load: () => Promise<{ default: ComponentType<P> }>): ComponentType<P> {
  const dialog = lazyModule(load);

  return function LazyDialog(props: P) {
    const [, setReady] = useState(dialog.loaded() !== null);
    useEffect(() => {
      if (dialog.loaded()) return;
      let live = true;
      dialog.load().then(
        () => live && setReady(true),
        () => {},
      );
      return () => {
        live = false;
      };
    }, []);
    const Dialog = dialog.loaded()?.default;
    return Dialog ? <Dialog {...props} /> : null;
  };
}
