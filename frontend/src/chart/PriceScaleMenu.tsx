// The button in the chart's bottom-right corner that opens the price-scale and adjustment
// menu; the menu's items come as `List`, so that their module can load on first use.

import { SlidersHorizontal } from 'lucide-react';
import { useCallback, useRef, useState, type ComponentType } from 'react';
import { useDismiss } from '../ui/useDismiss';
import type { PriceScaleListProps } from './PriceScaleList';

export function PriceScaleMenu({ onNotify, List }: { onNotify(text: string): void; List: ComponentType<PriceScaleListProps> }) {
  const [open, setOpen] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useDismiss(ref, close, open);

  return (
    <div ref={ref} className="price-scale-menu-host" onPointerDown={(e) => e.stopPropagation()} onContextMenu={(e) => e.stopPropagation()}>
      <button
        type="button"
        className={`price-scale-button${open ? ' active' : ''}`}
        title="价格坐标与复权设置"
        aria-label="价格坐标与复权设置"
        aria-expanded={open}
        data-testid="price-scale-button"
        onClick={() => setOpen((o) => !o)}
      >
        <SlidersHorizontal size={14} />
      </button>
      {open && <List onNotify={onNotify} onClose={close} />}
    </div>
  );
}
