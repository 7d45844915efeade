// A module fetched on first need and kept; a failed fetch is tried again at the next need.
export interface LazyModule<M> {
  loaded(): M | null;
  load(): Promise<M>;
}

export function lazyModule<M>(fetch: () => Promise<M>): LazyModule<M> {
  let module: M | null = null;
  let pending: Promise<M> | null = null;
  return {
    loaded: () => module,
    load: () =>
      (pending ??= fetch().then(
        (m) => (module = m),
        (e: unknown) => {
          pending = null;
          throw e;
        },
      )),
  };
}
