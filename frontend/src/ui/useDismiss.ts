import { useEffect, type RefObject } from 'react';

// Closes a popover on a mouse press outside it (and outside `opener`, the button that
// toggles it, when given) and on Escape.
export function useDismiss(ref: RefObject<HTMLElement | null>, onClose: () => void, open = true, opener?: RefObject<HTMLElement | null>): void {
  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      const t = e.target as Node;
      if (ref.current && !ref.current.contains(t) && !opener?.current?.contains(t)) onClose();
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
  }, [ref, onClose, open, opener]);
}
