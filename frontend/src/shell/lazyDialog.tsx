import { useEffect, useState, type ComponentType } from 'react';
import { lazyModule, type LazyModule } from './lazyModule';

// A component taken from a module that is fetched when the component is first shown; nothing
// is shown while it loads, and a failed fetch is tried again at the next showing. Once the
// module is in (fetched ahead, say), it shows in the same render. Unlike a suspending lazy
// component it never waits for the renderer's reveal throttle, so the first showing is as
// quick as the fetch.
export function lazyPart<M, P extends object>(module: LazyModule<M>, pick: (m: M) => ComponentType<P>): ComponentType<P> {
  return function LazyPart(props: P) {
    const [, setReady] = useState(module.loaded() !== null);
    useEffect(() => {
      if (module.loaded()) return;
      let live = true;
      module.load().then(
        () => live && setReady(true),
        () => {},
      );
      return () => {
        live = false;
      };
    }, []);
    const m = module.loaded();
    const Part = m === null ? null : pick(m);
    return Part ? <Part {...props} /> : null;
  };
}

// A dialog whose module is fetched when it is first shown.
export function lazyDialog<P extends object>(load: () => Promise<{ default: ComponentType<P> }>): ComponentType<P> {
  return lazyPart(lazyModule(load), (m) => m.default);
}
