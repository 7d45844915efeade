import { Check, X } from 'lucide-react';
import { useRef, useState } from 'react';
import { useDismiss } from '../../ui/useDismiss';
import { activeGroup, DEFAULT_GROUP_ID, type WatchlistGroups } from './watchlistGroups';

export interface GroupMenuProps {
  state: WatchlistGroups;
  onSelect(id: string): void;
  onDelete(id: string): void;
  onCreate(name: string): void;
  onClose(): void;
}

export function GroupMenu({ state, onSelect, onDelete, onCreate, onClose }: GroupMenuProps) {
  const ref = useRef<HTMLDivElement>(null);
  const [name, setName] = useState('');
  useDismiss(ref, onClose);
  const active = activeGroup(state).id;
  const create = () => {
    if (!name.trim()) return;
    onCreate(name);
    setName('');
    onClose();
  };
  return (
    <div ref={ref} className="popover group-menu" data-testid="group-menu">
      <div className="popover-caption">切换自选表</div>
      <div className="group-list">
        {state.groups.map((g) => (
          <div
            key={g.id}
            className={`group-row${g.id === active ? ' active' : ''}`}
            data-group={g.id}
            onClick={() => {
              onSelect(g.id);
              onClose();
            }}
          >
            <span className="group-check">{g.id === active && <Check size={13} />}</span>
            <span className="group-name">{g.name}</span>
            <span className="group-count">({g.codes.length})</span>
            {g.id !== DEFAULT_GROUP_ID && (
              <button
                type="button"
                className="icon-button group-delete"
                title="删除自选表"
                onClick={(e) => {
                  e.stopPropagation();
                  onDelete(g.id);
                }}
              >
                <X size={12} />
              </button>
            )}
          </div>
        ))}
      </div>
      <div className="group-create">
        <input
          className="text-field"
          value={name}
          placeholder="新建自选表名称..."
          aria-label="新建自选表名称"
          onChange={(e) => setName(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') create();
          }}
        />
        <button type="button" className="btn btn-small btn-primary" onClick={create}>
          创建
        </button>
      </div>
    </div>
  );
}
