import { useCallback, useEffect, useState } from 'react';
import { LOCAL_STORAGE_KEYS } from '../../constants';
import type { WatchlistItem } from '../../types';
import { loadFlags, loadGroups, pruneFlags, reconcileGroups, store, type Flags, type WatchlistGroups } from './watchlistGroups';

function pageStorage(): Pick<Storage, 'getItem' | 'setItem'> {
  try {
    return window.localStorage;
  } catch {
    return { getItem: () => null, setItem: () => {} };
  }
}

// Groups and flags of the panel: read once per mount, written after every change, and kept
// in step with the flat list once the back end has answered it.
export function useWatchlistGroups(watchlist: readonly WatchlistItem[], loaded: boolean) {
  const [groups, setGroupsState] = useState<WatchlistGroups>(() => loadGroups(pageStorage()));
  const [flags, setFlagsState] = useState<Flags>(() => loadFlags(pageStorage()));

  const setGroups = useCallback((f: (g: WatchlistGroups) => WatchlistGroups) => {
    setGroupsState((old) => {
      const next = f(old);
      if (next !== old) store(pageStorage(), LOCAL_STORAGE_KEYS.watchlists, next);
      return next;
    });
  }, []);
  const setFlags = useCallback((f: (g: Flags) => Flags) => {
    setFlagsState((old) => {
      const next = f(old);
      if (next !== old) store(pageStorage(), LOCAL_STORAGE_KEYS.watchlistFlags, next);
      return next;
    });
  }, []);

  useEffect(() => {
    if (!loaded) return;
    const codes = watchlist.map((w) => w.thscode);
    setGroups((g) => reconcileGroups(g, codes));
    setFlags((f) => pruneFlags(f, codes));
  }, [watchlist, loaded, setGroups, setFlags]);

  return { groups, setGroups, flags, setFlags };
}
