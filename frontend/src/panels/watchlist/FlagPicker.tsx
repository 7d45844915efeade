import { useRef } from 'react';
import { useDismiss } from '../../ui/useDismiss';
import { FLAG_COLORS } from './watchlistGroups';

export interface FlagPickerProps {
  // The flag button's box: the picker opens just right of it.
  anchor: { right: number; top: number };
  current: string | undefined;
  onPick(color: string): void;
  onClose(): void;
}

export function FlagPicker({ anchor, current, onPick, onClose }: FlagPickerProps) {
  const ref = useRef<HTMLDivElement>(null);
  useDismiss(ref, onClose);
  const left = Math.max(0, Math.min(anchor.right + 4, window.innerWidth - 220));
  const top = Math.max(0, Math.min(anchor.top, window.innerHeight - 48));
  return (
    <div ref={ref} className="popover flag-picker" style={{ left, top }} data-testid="flag-picker">
      {FLAG_COLORS.map((f) => {
        const on = f.color === current;
        return (
          <button
            key={f.id}
            type="button"
            className={`flag-swatch${on ? ' current' : ''}`}
            style={{ background: f.color }}
            title={on ? `取消${f.label}标签` : `标记为${f.label}`}
            aria-pressed={on}
            onClick={() => {
              onPick(f.color);
              onClose();
            }}
          />
        );
      })}
    </div>
  );
}
