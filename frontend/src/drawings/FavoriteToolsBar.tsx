// The bar of favourite tools: a column beside the chart, at its right edge, until dragged by its grip,
// then where it was dropped (for the page's life, not saved).

import { GripHorizontal, X } from 'lucide-react';
import { useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { appStore, useAppStore } from '../store/appStore';
import { shortLabel, toolLabel } from './catalog';

export interface BarPlace {
  left: number;
  top: number;
}

// Where a drag moves the bar: the start plus the pointer's travel, kept inside the window.
export function draggedPlace(start: BarPlace, dx: number, dy: number, win: { width: number; height: number }): BarPlace {
  const clamp = (v: number, lo: number, hi: number) => Math.max(lo, Math.min(hi, v));
  return { left: clamp(start.left + dx, 48, win.width - 260), top: clamp(start.top + dy, 42, win.height - 70) };
}

let lastPlace: BarPlace | null = null;

const stop = (e: { stopPropagation(): void }) => e.stopPropagation();

export function FavoriteToolsBar() {
  const show = useAppStore((s) => s.showFavToolbar);
  const favorites = useAppStore((s) => s.favoriteTools);
  const activeTool = useAppStore((s) => s.activeTool);
  const [place, setPlace] = useState<BarPlace | null>(lastPlace);
  const ref = useRef<HTMLDivElement>(null);
  const drag = useRef<{ id: number; x: number; y: number; start: BarPlace } | null>(null);

  if (!show || favorites.length === 0) return null;

  const grab = (e: ReactPointerEvent) => {
    const r = ref.current?.getBoundingClientRect();
    if (!r) return;
    drag.current = { id: e.pointerId, x: e.clientX, y: e.clientY, start: { left: r.left, top: r.top } };
    (e.currentTarget as HTMLElement).setPointerCapture(e.pointerId);
  };
  const move = (e: ReactPointerEvent) => {
    const d = drag.current;
    if (!d || d.id !== e.pointerId) return;
    lastPlace = draggedPlace(d.start, e.clientX - d.x, e.clientY - d.y, { width: window.innerWidth, height: window.innerHeight });
    setPlace(lastPlace);
  };
  const drop = () => {
    drag.current = null;
  };

  return (
    <div
      ref={ref}
      className={`fav-toolbar no-scrollbar${place ? ' placed' : ''}`}
      style={place ? { left: place.left, top: place.top } : undefined}
      data-testid="favorite-tools-bar"
      onPointerDown={stop}
      onMouseDown={stop}
      onDoubleClick={stop}
      onContextMenu={(e) => e.stopPropagation()}
    >
      <span className="fav-grip" title="拖动悬浮收藏画线栏" onPointerDown={grab} onPointerMove={move} onPointerUp={drop} onPointerCancel={drop}>
        <GripHorizontal size={14} />
      </span>
      {favorites.map((tool) => (
        <button
          key={tool}
          type="button"
          className={`fav-tool${tool === activeTool ? ' active' : ''}`}
          title={toolLabel(tool) ?? tool}
          data-tool={tool}
          onClick={() => appStore.getState().setActiveTool(tool)}
        >
          {shortLabel(tool)}
        </button>
      ))}
      <button type="button" className="fav-close" title="隐藏收藏快捷条" aria-label="隐藏收藏快捷条" onClick={() => appStore.getState().toggleFavToolbar()}>
        <X size={13} />
      </button>
    </div>
  );
}
