import { useEffect, useRef } from 'react';
import { appStore } from '../../store/appStore';
import { anyDialogOpen } from '../../store/openDialogs';
import type { WatchlistItem } from '../../types';
import { isTypingTarget } from '../../ui/typingTarget';

// ArrowDown / ArrowUp switch the chart to the next or previous row of the view, wrapping;
// not while a dialog of the page is open.
export function useArrowKeys(view: readonly WatchlistItem[], select: (item: WatchlistItem) => void) {
  const latest = useRef({ view, select });
  latest.current = { view, select };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
      if (e.ctrlKey || e.metaKey || e.altKey || e.defaultPrevented || isTypingTarget(e.target)) return;
      const { view: rows, select: pick } = latest.current;
      const s = appStore.getState();
      if (anyDialogOpen(s) || document.querySelector('[aria-modal="true"]') || rows.length === 0) return;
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
