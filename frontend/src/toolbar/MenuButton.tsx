import { ChevronDown } from 'lucide-react';
import { useRef, useState, type ReactNode } from 'react';
import { Popover } from './Popover';

export interface MenuOption<T extends string> {
  id: T;
  label: string;
  icon?: ReactNode;
}

// A toolbar button that opens a list of choices; the current one is bold.
export function MenuButton<T extends string>({
  title,
  testId,
  face,
  options,
  current,
  width = 200,
  onChoose,
}: {
  title: string;
  testId: string;
  face: ReactNode;
  options: readonly MenuOption<T>[];
  current: string;
  width?: number;
  onChoose(id: T): void;
}) {
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLButtonElement>(null);
  return (
    <>
      <button
        ref={anchor}
        type="button"
        className={`tb-button${open ? ' open' : ''}`}
        title={title}
        aria-label={title}
        aria-expanded={open}
        data-testid={testId}
        onClick={() => setOpen((o) => !o)}
      >
        {face}
        <ChevronDown size={12} className="tb-chevron-icon" />
      </button>
      {open && (
        <Popover anchor={anchor} width={width} label={title} onClose={() => setOpen(false)}>
          {options.map((o) => (
            <button
              key={o.id}
              type="button"
              role="menuitemradio"
              aria-checked={o.id === current}
              className={`menu-item${o.id === current ? ' current' : ''}`}
              onClick={() => {
                onChoose(o.id);
                setOpen(false);
              }}
            >
              {o.icon}
              {o.label}
            </button>
          ))}
        </Popover>
      )}
    </>
  );
}
