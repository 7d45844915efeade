import { useEffect, useLayoutEffect, useState, type ReactNode, type RefObject } from 'react';
import { createPortal } from 'react-dom';

// A menu panel below its button, over a transparent layer across the window; a click on
// the layer or Escape closes it. It lives outside the toolbar, whose sideways scrolling would clip it.
export function Popover({
  anchor,
  width,
  align = 'left',
  onClose,
  className,
  label,
  role = 'menu',
  children,
}: {
  anchor: RefObject<HTMLElement | null>;
  width: number;
  align?: 'left' | 'right';
  onClose(): void;
  className?: string;
  label: string;
  role?: 'menu' | 'dialog';
  children: ReactNode;
}) {
  const [pos, setPos] = useState<{ left: number; top: number } | null>(null);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && !e.isComposing) onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);
  useLayoutEffect(() => {
    const place = () => {
      const r = anchor.current?.getBoundingClientRect();
      if (!r) return;
      const room = window.innerWidth - 4;
      const shown = Math.min(width, room - 4);
      const wanted = align === 'right' ? r.right - shown : r.left;
      setPos({ left: Math.max(4, Math.min(wanted, room - shown)), top: r.bottom + 4 });
    };
    place();
    window.addEventListener('resize', place);
    return () => window.removeEventListener('resize', place);
  }, [anchor, width, align]);

  return createPortal(
    <>
      <div className="popover-layer" data-testid="popover-layer" onClick={onClose} />
      {pos && (
        <div
          className={`popover${className ? ` ${className}` : ''}`}
          role={role}
          aria-label={label}
          style={{ left: pos.left, top: pos.top, width, maxWidth: 'calc(100vw - 8px)' }}
        >
          {children}
        </div>
      )}
    </>,
    document.body,
  );
}
