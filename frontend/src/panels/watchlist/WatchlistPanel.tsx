import { ArrowUpDown, ChevronDown, ListPlus, Plus, RefreshCw } from 'lucide-react';
import { useCallback, useMemo, useState } from 'react';
import { upDownColors } from '../../constants';
import { appStore, useAppStore } from '../../store/appStore';
import { errorText } from '../../store/storeKit';
import { tickerFromWatchlist } from '../../store/sessionSlice';
import type { QuoteSnapshot, WatchlistItem } from '../../types';
import { FlagPicker } from './FlagPicker';
import { GroupMenu } from './GroupMenu';
import { PositionDialog } from './PositionDialog';
import { RowMenu } from './RowMenu';
import { useArrowKeys } from './useArrowKeys';
import { useWatchlistGroups } from './useWatchlistGroups';
import { WatchlistRow, type RowHandlers } from './WatchlistRow';
import {
  activeGroup,
  createGroup,
  deleteGroup,
  FLAG_COLORS,
  groupView,
  moveCode,
  nextSortMode,
  removeFromActive,
  setFlag,
  SORT_MODES,
  type SortMode,
} from './watchlistGroups';
import '../../ui/panel.css';
import './watchlist.css';

export interface WatchlistPanelProps {
  onOpenBatchModal(): void;
  onSelectSymbol(): void;
}

type Popover =
  | { kind: 'groups' }
  | { kind: 'flag'; item: WatchlistItem; box: { right: number; top: number } }
  | { kind: 'menu'; item: WatchlistItem; x: number; y: number }
  | { kind: 'position'; item: WatchlistItem }
  | null;

const NO_QUOTES: Readonly<Record<string, QuoteSnapshot>> = {};

// The header's icons, made once: the panel renders on every switch (the highlighted row).
const GROUP_ICON = <ChevronDown size={13} />;
const SORT_ICON = <ArrowUpDown size={14} />;
const REFRESH_ICON = <RefreshCw size={14} />;
const BATCH_ICON = <ListPlus size={15} />;
const ADD_ICON = <Plus size={15} />;

export function WatchlistPanel({ onOpenBatchModal, onSelectSymbol }: WatchlistPanelProps) {
  const watchlist = useAppStore((s) => s.watchlist);
  const loaded = useAppStore((s) => s.watchlistLoaded);
  const snapshots = useAppStore((s) => s.snapshots);
  const positions = useAppStore((s) => s.positions);
  const activeCode = useAppStore((s) => s.activeSymbol.thscode);
  const colorScheme = useAppStore((s) => s.colorScheme);
  const { groups, setGroups, flags, setFlags } = useWatchlistGroups(watchlist, loaded);
  const [sort, setSort] = useState<SortMode>('default');
  const [filter, setFilter] = useState<string | null>(null);
  const [popover, setPopover] = useState<Popover>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const close = useCallback(() => setPopover(null), []);

  const group = activeGroup(groups);
  const byCode = useMemo(() => new Map(watchlist.map((w) => [w.thscode, w])), [watchlist]);
  const flagsInGroup = useMemo(() => FLAG_COLORS.filter((f) => group.codes.some((c) => byCode.has(c) && flags[c] === f.color)), [group, byCode, flags]);
  // A filter whose colour left the group shows everything again.
  const shownFilter = flagsInGroup.some((f) => f.color === filter) ? filter : null;
  const sortQuotes = sort === 'default' ? NO_QUOTES : snapshots;
  const rows = useMemo(() => groupView(group, byCode, flags, shownFilter, sort, sortQuotes), [group, byCode, flags, shownFilter, sort, sortQuotes]);
  const { upColor, downColor } = upDownColors(colorScheme);

  const select = useCallback(
    (item: WatchlistItem) => {
      onSelectSymbol();
      void appStore.getState().setSymbol(tickerFromWatchlist(item));
    },
    [onSelectSymbol],
  );
  const handlers = useMemo<RowHandlers>(
    () => ({
      select,
      openFlag: (item, box) => setPopover({ kind: 'flag', item, box: { right: box.right, top: box.top } }),
      openMenu: (item, x, y) => setPopover({ kind: 'menu', item, x, y }),
    }),
    [select],
  );
  useArrowKeys(rows, select);

  const removeItem = (item: WatchlistItem) => {
    const { state, unwatch } = removeFromActive(groups, item.thscode);
    setGroups(() => state);
    if (unwatch) {
      appStore
        .getState()
        .removeFromWatchlist(item.thscode)
        .catch((err) => setFailure(errorText(err)));
    }
  };

  const sortLabel = SORT_MODES.find((m) => m.id === sort)!.label;
  const s = appStore.getState();
  return (
    <div className="panel watchlist-panel" data-testid="watchlist-panel">
      <header className="panel-head">
        <div className="wl-group-anchor">
          <button
            type="button"
            className="wl-group-button"
            title="切换或新建自选表"
            aria-expanded={popover?.kind === 'groups'}
            onClick={() => setPopover(popover?.kind === 'groups' ? null : { kind: 'groups' })}
          >
            <span className="wl-group-label">{group.name}</span>
            {GROUP_ICON}
          </button>
          {popover?.kind === 'groups' && (
            <GroupMenu
              state={groups}
              onSelect={(id) => setGroups((g) => (g.activeId === id ? g : { ...g, activeId: id }))}
              onDelete={(id) => setGroups((g) => deleteGroup(g, id))}
              onCreate={(name) => setGroups((g) => createGroup(g, name, Date.now()))}
              onClose={close}
            />
          )}
        </div>
        <div className="spacer" />
        <button
          type="button"
          className={`icon-button${sort !== 'default' ? ' on' : ''}`}
          title={`排序方式：${sortLabel}`}
          onClick={() => setSort(nextSortMode(sort))}
        >
          {SORT_ICON}
        </button>
        <button type="button" className="icon-button" title="刷新自选行情" onClick={() => void s.refreshSnapshots()}>
          {REFRESH_ICON}
        </button>
        <button type="button" className="icon-button" title="批量添加自选股（自动提取 6 位代码并去重）" onClick={onOpenBatchModal}>
          {BATCH_ICON}
        </button>
        <button type="button" className="icon-button" title="添加股票到当前自选表" onClick={() => s.setShowSearchModal(true)}>
          {ADD_ICON}
        </button>
      </header>

      {flagsInGroup.length > 0 && (
        <div className="wl-filter-bar">
          <button type="button" className={`wl-filter-all${shownFilter === null ? ' on' : ''}`} onClick={() => setFilter(null)}>
            全部
          </button>
          {flagsInGroup.map((f) => (
            <button
              key={f.id}
              type="button"
              className={`wl-filter-dot${shownFilter === f.color ? ' on' : ''}`}
              style={{ background: f.color }}
              title={`仅看${f.label}标签`}
              aria-pressed={shownFilter === f.color}
              onClick={() => setFilter(shownFilter === f.color ? null : f.color)}
            />
          ))}
        </div>
      )}

      <div className="wl-columns">
        <span>代码 / 名称</span>
        <span className="wl-price">最新价</span>
        <span className="wl-pct">涨跌幅</span>
      </div>
      <div className="wl-rows" data-testid="watchlist-rows">
        {rows.length === 0 ? (
          <div className="panel-empty">当前自选表为空，点击右上角 + 添加标的</div>
        ) : (
          rows.map((item) => (
            <WatchlistRow
              key={item.thscode}
              item={item}
              snapshot={snapshots[item.thscode]}
              position={positions[item.thscode]}
              flag={flags[item.thscode]}
              active={item.thscode === activeCode}
              upColor={upColor}
              downColor={downColor}
              handlers={handlers}
            />
          ))
        )}
      </div>
      {failure && (
        <div className="panel-failure" role="alert" onClick={() => setFailure(null)}>
          {failure}
        </div>
      )}

      {popover?.kind === 'flag' && (
        <FlagPicker
          anchor={popover.box}
          current={flags[popover.item.thscode]}
          onPick={(color) => setFlags((f) => setFlag(f, popover.item.thscode, color))}
          onClose={close}
        />
      )}
      {popover?.kind === 'menu' && (
        <RowMenu
          item={popover.item}
          at={popover}
          otherGroups={groups.groups.filter((g) => g.id !== group.id)}
          hasPosition={positions[popover.item.thscode] !== undefined}
          onMove={(id) => setGroups((g) => moveCode(g, popover.item.thscode, id))}
          onEditPosition={() => setPopover({ kind: 'position', item: popover.item })}
          onRemove={() => removeItem(popover.item)}
          onClose={close}
        />
      )}
      {popover?.kind === 'position' && (
        <PositionDialog
          item={popover.item}
          position={positions[popover.item.thscode]}
          lastPrice={snapshots[popover.item.thscode]?.last_price}
          onSave={(p) => s.savePosition({ symbol: popover.item.thscode, ...p })}
          onClear={() => s.deletePositionRecord(popover.item.thscode)}
          onClose={close}
        />
      )}
    </div>
  );
}
