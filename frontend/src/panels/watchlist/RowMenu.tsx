import { useRef } from 'react';
import type { WatchlistItem } from '../../types';
import { useDismiss } from '../../ui/useDismiss';
import type { WatchlistGroup } from './watchlistGroups';

export interface RowMenuProps {
  item: WatchlistItem;
  at: { x: number; y: number };
  otherGroups: readonly WatchlistGroup[];
  hasPosition: boolean;
  onMove(groupId: string): void;
  onEditPosition(): void;
  onRemove(): void;
  onClose(): void;
}

// The context menu of a watchlist row.
export function RowMenu({ item, at, otherGroups, hasPosition, onMove, onEditPosition, onRemove, onClose }: RowMenuProps) {
  const ref = useRef<HTMLDivElement>(null);
  useDismiss(ref, onClose);
  const left = Math.max(0, Math.min(at.x, window.innerWidth - 190));
  const top = Math.max(0, Math.min(at.y, window.innerHeight - 200));
  const act = (f: () => void) => () => {
    onClose();
    f();
  };
  return (
    <div ref={ref} className="popover menu row-menu" style={{ left, top }} role="menu" data-testid="row-menu">
      <div className="menu-head">
        {item.name} ({item.ticker})
      </div>
      {otherGroups.length > 0 && (
        <>
          <div className="popover-caption">移动到自选表</div>
          {otherGroups.map((g) => (
            <button key={g.id} type="button" role="menuitem" className="menu-item" onClick={act(() => onMove(g.id))}>
              {g.name}
            </button>
          ))}
          <div className="menu-sep" />
        </>
      )}
      <button type="button" role="menuitem" className="menu-item" onClick={act(onEditPosition)}>
        {hasPosition ? '编辑持仓成本...' : '录入持仓成本...'}
      </button>
      <button type="button" role="menuitem" className="menu-item danger" onClick={act(onRemove)}>
        从当前自选表删除
      </button>
    </div>
  );
}
