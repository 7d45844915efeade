import { ChevronDown, ChevronUp, Star } from 'lucide-react';
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { TIMEFRAME_BY_ID } from '../constants';
import { appStore, useAppStore } from '../store/appStore';
import { Popover } from './Popover';
import { filterTimeframeGroups, loadFavoriteTimeframes, saveFavoriteTimeframes, togglePinned, toolbarTimeframes } from './timeframes';

function TimeframePanel({
  current,
  pinned,
  onPin,
  onPick,
  onClose,
}: {
  current: string;
  pinned: readonly string[];
  onPin(id: string): void;
  onPick(id: string): void;
  onClose(): void;
}) {
  const [text, setText] = useState('');
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => field.current?.focus(), []);
  const groups = filterTimeframeGroups(text);

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.nativeEvent.isComposing) return;
    if (e.key === 'Enter') {
      e.preventDefault();
      const first = groups[0]?.items[0];
      if (first) onPick(first.id);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      onClose();
    }
  };

  return (
    <div className="tf-panel" data-testid="timeframe-panel">
      <div className="tf-panel-head">
        <span className="tf-panel-title">图表周期</span>
        <span className="tf-panel-hint">点 ★ 固定到顶栏</span>
      </div>
      <input
        ref={field}
        className="tf-search"
        aria-label="搜索周期"
        placeholder="搜索周期: 5m, 2h, 1D..."
        value={text}
        spellCheck={false}
        autoComplete="off"
        onChange={(e) => setText(e.target.value)}
        onKeyDown={onKeyDown}
      />
      {groups.length === 0 ? (
        <div className="tf-empty">未找到匹配的周期</div>
      ) : (
        groups.map((g) => (
          <div key={g.title} className="tf-group">
            <div className="tf-group-title">{g.title}</div>
            <div className="tf-grid">
              {g.items.map((t) => {
                const isPinned = pinned.includes(t.id);
                return (
                  <div key={t.id} className={`tf-cell${t.id === current ? ' current' : ''}`} data-timeframe={t.id}>
                    <button type="button" className="tf-cell-button" onClick={() => onPick(t.id)}>
                      {t.label}
                    </button>
                    <button
                      type="button"
                      className={`tf-star${isPinned ? ' pinned' : ''}`}
                      title={isPinned ? '取消固定到顶栏' : '固定到顶栏'}
                      aria-label={`${isPinned ? '取消固定到顶栏' : '固定到顶栏'} ${t.label}`}
                      aria-pressed={isPinned}
                      onClick={(e) => {
                        e.stopPropagation();
                        onPin(t.id);
                      }}
                    >
                      <Star size={10} fill={isPinned ? 'currentColor' : 'none'} />
                    </button>
                  </div>
                );
              })}
            </div>
          </div>
        ))
      )}
    </div>
  );
}

export function TimeframePicker() {
  const timeframe = useAppStore((s) => s.timeframe);
  const [pinned, setPinned] = useState(loadFavoriteTimeframes);
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLButtonElement>(null);

  const pick = (id: string) => void appStore.getState().setTimeframe(id);
  const pin = (id: string) => {
    const next = togglePinned(pinned, id);
    setPinned(next);
    saveFavoriteTimeframes(next);
  };

  return (
    <div className="tf-picker" data-testid="timeframe-picker">
      {toolbarTimeframes(pinned, timeframe).map((id) => {
        const t = TIMEFRAME_BY_ID.get(id)!;
        return (
          <button
            key={id}
            type="button"
            className={`tb-button tf-button${id === timeframe ? ' active' : ''}`}
            title={`切换至${t.label}K线`}
            data-timeframe={id}
            aria-pressed={id === timeframe}
            onClick={() => pick(id)}
          >
            {t.barLabel}
          </button>
        );
      })}
      <button
        ref={anchor}
        type="button"
        className={`tb-button tb-icon tf-more${open ? ' open' : ''}`}
        title="图表周期"
        aria-label="图表周期"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        {open ? <ChevronUp size={14} /> : <ChevronDown size={14} />}
      </button>
      {open && (
        <Popover anchor={anchor} width={336} label="图表周期" role="dialog" onClose={() => setOpen(false)}>
          <TimeframePanel
            current={timeframe}
            pinned={pinned}
            onPin={pin}
            onPick={(id) => {
              pick(id);
              setOpen(false);
            }}
            onClose={() => setOpen(false)}
          />
        </Popover>
      )}
    </div>
  );
}
