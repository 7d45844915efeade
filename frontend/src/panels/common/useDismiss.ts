import { useEffect, type RefObject } from 'react';

// Closes a popover on a mouse press outside it and on Escape.
export function useDismiss(ref: RefObject<HTMLElement | null>, onClose: () => void, open = true): void {
  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (ref.current && !ref.current.contains(e.target as Node)) onClose();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    document.addEventListener('mousedown', onDown, true);
    window.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onDown, true);
      window.removeEventListener('keydown', onKey);
    };
  }, [ref, onClose, open]);
}
