// The drawing toolbar: the crosshair, one button per tool group with its fly-out list, the
// measure ruler and zoom box, magnet, stay-in-drawing mode, lock and hide all, the object
// tree, the favourites-bar toggle, the drawing count and delete.

import { Crosshair, Eye, EyeOff, ListTree, Lock, LockOpen, Magnet, PencilLine, Ruler, Star, Trash2, ZoomIn } from 'lucide-react';
import { useCallback, useLayoutEffect, useRef, useState, type ReactNode, type RefObject } from 'react';
import { createPortal } from 'react-dom';
import { useDismiss } from '../ui/useDismiss';
import { appStore, useAppStore } from '../store/appStore';
import { menuLabel, TOOL_GROUPS, toolLabel, type ToolGroup } from './catalog';
import { ToolIcon } from './ToolIcon';
import './drawings.css';

// The last chosen tool of each group, for the page's life.
const groupChoice: Record<string, string> = Object.fromEntries(TOOL_GROUPS.map((g) => [g.key, g.defaultTool]));

const MAGNET_TITLES: Record<string, string> = {
  off: '磁吸：关闭（点击开启弱磁吸）',
  weak: '弱磁吸：贴近 OHLC 自动吸附（点击切强磁吸）',
  strong: '强磁吸：强制吸附最近 K 线 OHLC（点击关闭）',
};

function Button(props: {
  title: string;
  active?: boolean;
  amber?: boolean;
  danger?: boolean;
  disabled?: boolean;
  testId?: string;
  onClick(): void;
  children: ReactNode;
}) {
  const cls = `dt-button${props.active ? ' active' : ''}${props.amber ? ' amber' : ''}${props.danger ? ' danger' : ''}`;
  return (
    <button
      type="button"
      className={cls}
      title={props.title}
      aria-label={props.title}
      aria-pressed={props.active ?? undefined}
      disabled={props.disabled}
      data-testid={props.testId}
      onClick={props.onClick}
    >
      {props.children}
    </button>
  );
}

function FlyOut(props: { group: ToolGroup; anchor: RefObject<HTMLDivElement | null>; onChoose(tool: string): void; onClose(): void }) {
  const { group, anchor, onChoose, onClose } = props;
  const ref = useRef<HTMLDivElement>(null);
  const favorites = useAppStore((s) => s.favoriteTools);
  const activeTool = useAppStore((s) => s.activeTool);
  const [pos, setPos] = useState(() => {
    const r = anchor.current?.getBoundingClientRect();
    return { left: (r?.right ?? 0) + 4, top: r?.top ?? 0 };
  });
  useLayoutEffect(() => {
    const r = anchor.current?.getBoundingClientRect();
    if (!r) return;
    const h = ref.current?.offsetHeight ?? 0;
    setPos({ left: r.right + 4, top: Math.max(4, Math.min(r.top, window.innerHeight - h - 4)) });
  }, [anchor]);
  // A press anywhere but here or on the group's button closes it, as does Escape.
  useDismiss(ref, onClose, true, anchor);
  return createPortal(
    <div ref={ref} className="dt-flyout" role="menu" data-testid={`flyout-${group.key}`} style={{ left: pos.left, top: pos.top }} onMouseLeave={onClose}>
      <div className="dt-flyout-title">{group.title}</div>
      {group.items.map(({ tool, heading }) => {
        const fav = favorites.includes(tool);
        return (
          <div key={tool}>
            {heading && <div className="dt-flyout-heading">{heading}</div>}
            <div className={`dt-flyout-item${tool === activeTool ? ' active' : ''}`} data-tool={tool}>
              <button type="button" role="menuitem" className="dt-flyout-choose" onClick={() => onChoose(tool)}>
                <ToolIcon tool={tool} size={22} />
                <span>{menuLabel(tool)}</span>
              </button>
              <button
                type="button"
                className={`dt-star${fav ? ' on' : ''}`}
                title={fav ? '取消收藏' : '收藏到悬浮快捷栏'}
                aria-label={fav ? '取消收藏' : '收藏到悬浮快捷栏'}
                onClick={() => appStore.getState().toggleFavoriteTool(tool)}
              >
                <Star size={13} fill={fav ? 'currentColor' : 'none'} />
              </button>
            </div>
          </div>
        );
      })}
    </div>,
    document.body,
  );
}

function GroupButton({ group, onChosen }: { group: ToolGroup; onChosen(): void }) {
  const activeTool = useAppStore((s) => s.activeTool);
  const [choice, setChoice] = useState(groupChoice[group.key]);
  const [open, setOpen] = useState(false);
  const close = useCallback(() => setOpen(false), []);
  const ref = useRef<HTMLDivElement>(null);
  const inGroup = group.items.some((i) => i.tool === activeTool);
  // Choosing a tool of this group elsewhere (the favourites bar) makes it the group's tool.
  const shown = inGroup ? activeTool : choice;
  const choose = (tool: string) => {
    groupChoice[group.key] = tool;
    setChoice(tool);
    setOpen(false);
    appStore.getState().setActiveTool(tool);
    onChosen();
  };
  return (
    <div
      ref={ref}
      className={`dt-group${open ? ' open' : ''}`}
      data-group={group.key}
      onContextMenu={(e) => {
        e.preventDefault();
        setOpen((o) => !o);
      }}
    >
      <button
        type="button"
        className={`dt-button${inGroup ? ' active' : ''}`}
        title={`${group.title}（当前：${toolLabel(shown) ?? shown}；点击右侧箭头展开全部）`}
        aria-label={group.title}
        aria-pressed={inGroup}
        onClick={() => choose(shown)}
      >
        <ToolIcon tool={shown} size={24} />
      </button>
      <button type="button" className="dt-expand" title={`展开${group.title}`} aria-label={`展开${group.title}`} onClick={() => setOpen((o) => !o)}>
        <svg width="6" height="10" viewBox="0 0 6 10" aria-hidden="true">
          <path d="M1 1 L5 5 L1 9" fill="none" stroke="currentColor" strokeWidth="1.2" />
        </svg>
      </button>
      {open && <FlyOut group={group} anchor={ref} onChoose={choose} onClose={close} />}
    </div>
  );
}

// `overlay`: shown over the narrow layout, where a press beside the column closes it.
export function DrawingToolbar({ onChosen = () => {}, overlay = false }: { onChosen?: () => void; overlay?: boolean }) {
  const activeTool = useAppStore((s) => s.activeTool);
  const magnetMode = useAppStore((s) => s.magnetMode);
  const stay = useAppStore((s) => s.stayInDrawingMode);
  const locked = useAppStore((s) => s.drawingsLocked);
  const hidden = useAppStore((s) => s.drawingsHidden);
  const showFav = useAppStore((s) => s.showFavToolbar);
  const count = useAppStore((s) => s.drawings.length);
  const selected = useAppStore((s) => s.selectedDrawingId !== null && s.drawings.some((d) => d.id === s.selectedDrawingId));
  const store = () => appStore.getState();
  const pick = (tool: string) => {
    store().setActiveTool(tool);
    onChosen();
  };

  const remove = () => {
    const s = store();
    if (s.selectedDrawingId && selected) {
      s.deleteDrawing(s.selectedDrawingId);
      return;
    }
    if (s.drawings.length === 0) return;
    const { name, ticker } = s.activeSymbol;
    if (window.confirm(`清空 ${name} (${ticker}) 全部 ${s.drawings.length} 条画线？`)) s.clearDrawings();
  };

  const column = (
    <div className="drawing-toolbar-inner" data-testid="drawing-toolbar">
      <Button title="十字光标 (Esc)" active={activeTool === 'crosshair'} onClick={() => pick('crosshair')}>
        <Crosshair size={18} strokeWidth={1.5} />
      </Button>
      <div className="dt-sep" />
      {TOOL_GROUPS.map((g) => (
        <GroupButton key={g.key} group={g} onChosen={onChosen} />
      ))}
      <div className="dt-sep" />
      <Button title="测量标尺（计算涨跌幅、K线数与时长）" active={activeTool === 'measure'} onClick={() => pick('measure')}>
        <Ruler size={18} strokeWidth={1.5} />
      </Button>
      <Button title="框选放大" active={activeTool === 'zoom_box'} onClick={() => pick('zoom_box')}>
        <ZoomIn size={18} strokeWidth={1.5} />
      </Button>
      <div className="dt-sep" />
      <Button title={MAGNET_TITLES[magnetMode]} active={magnetMode !== 'off'} testId="magnet" onClick={() => store().cycleMagnetMode()}>
        <Magnet size={18} strokeWidth={1.5} />
        {magnetMode !== 'off' && (
          <span className="dt-badge" style={{ background: magnetMode === 'weak' ? '#f59e0b' : '#2962ff' }}>
            {magnetMode === 'weak' ? '弱' : '强'}
          </span>
        )}
      </Button>
      <Button title={stay ? '连续绘图模式：已开启' : '开启连续绘图模式'} active={stay} onClick={() => store().toggleStayInDrawingMode()}>
        <PencilLine size={18} strokeWidth={1.5} />
      </Button>
      <Button title={locked ? '解锁全部画线' : '锁定全部画线'} amber={locked} onClick={() => store().toggleDrawingsLocked()}>
        {locked ? <Lock size={18} strokeWidth={1.5} /> : <LockOpen size={18} strokeWidth={1.5} />}
      </Button>
      <Button title={hidden ? '显示全部画线' : '隐藏全部画线'} amber={hidden} onClick={() => store().toggleDrawingsHidden()}>
        {hidden ? <EyeOff size={18} strokeWidth={1.5} /> : <Eye size={18} strokeWidth={1.5} />}
      </Button>
      <Button title="在右侧对象树中管理画线" onClick={() => store().openRightPanel('objects')}>
        <ListTree size={18} strokeWidth={1.5} />
      </Button>
      <div className="dt-fill" />
      <Button title={showFav ? '隐藏悬浮收藏画线工具条' : '显示悬浮收藏画线工具条'} amber={showFav} onClick={() => store().toggleFavToolbar()}>
        <Star size={18} strokeWidth={1.5} fill={showFav ? 'currentColor' : 'none'} />
      </Button>
      {count > 0 && (
        <div className="dt-count" title="当前标的画线数量" data-testid="drawing-count">
          {count}线
        </div>
      )}
      <Button
        title={selected ? '删除当前选中画线 (Delete)' : '清空当前标的画线'}
        danger
        disabled={!selected && count === 0}
        testId="drawing-delete"
        onClick={remove}
      >
        <Trash2 size={18} strokeWidth={1.5} />
      </Button>
    </div>
  );
  if (!overlay) return column;
  return (
    <div className="dt-overlay">
      {column}
      <div className="dt-backdrop" data-testid="drawing-toolbar-backdrop" onClick={onChosen} />
    </div>
  );
}
