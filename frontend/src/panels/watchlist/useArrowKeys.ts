import { useEffect, useRef } from 'react';
import { anyDialogOpen, isTypingTarget } from '../../shell/globalKeys';
import { appStore } from '../../store/appStore';
import type { WatchlistItem } from '../../types';

// ArrowDown / ArrowUp switch the chart to the next or previous row of the view, wrapping.
export function useArrowKeys(view: readonly WatchlistItem[], select: (item: WatchlistItem) => void, blocked: boolean) {
  const latest = useRef({ view, select, blocked });
  latest.current = { view, select, blocked };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
      if (e.ctrlKey || e.metaKey || e.altKey || e.defaultPrevented || isTypingTarget(e.target)) return;
      const { view: rows, select: pick, blocked: busy } = latest.current;
      const s = appStore.getState();
      if (busy || anyDialogOpen(s) || rows.length === 0) return;
      e.preventDefault();
      const at = rows.findIndex((r) => r.thscode === s.activeSymbol.thscode);
      const down = e.key === 'ArrowDown';
      const next = at < 0 ? (down ? 0 : rows.length - 1) : (at + (down ? 1 : rows.length - 1)) % rows.length;
      pick(rows[next]);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}
