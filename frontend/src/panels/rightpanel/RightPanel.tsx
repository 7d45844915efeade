import { Bell, CodeXml, ListTree, MessagesSquare, NotebookPen, Star, Table2, type LucideIcon } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { CommunityModal } from '../../community/CommunityModal';
import { alertBadgeText } from '../../ui/alertBadge';
import { appStore, useAppStore } from '../../store/appStore';
import { DataWindowPanel } from '../datawindow/DataWindowPanel';
import { BatchImportModal } from '../watchlist/BatchImportModal';
import { WatchlistPanel } from '../watchlist/WatchlistPanel';
import { AlertsTab } from './AlertsTab';
import { NotesTab } from './NotesTab';
import { ObjectsTab } from './ObjectsTab';
import { DEFAULT_PANEL_WIDTH, draggedWidth, readPanelWidth, writePanelWidth } from './panelWidth';
import '../../ui/panel.css';
import './rightpanel.css';

export type RightPanelTab = 'watchlist' | 'alerts' | 'objects' | 'data' | 'notes';

export const RIGHT_PANEL_TABS: readonly { id: RightPanelTab; label: string; short: string; icon: LucideIcon }[] = [
  { id: 'watchlist', label: '自选表', short: '自选', icon: Star },
  { id: 'alerts', label: '价格警报', short: '警报', icon: Bell },
  { id: 'objects', label: '对象树', short: '对象', icon: ListTree },
  { id: 'data', label: '数据窗口', short: '数据', icon: Table2 },
  { id: 'notes', label: '个股笔记', short: '笔记', icon: NotebookPen },
];

const storage = () => {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
};

// Resizing by the handle on the content's left edge; every width is stored.
function usePanelWidth() {
  const [width, setWidthState] = useState(() => readPanelWidth(storage()));
  const [dragging, setDragging] = useState(false);
  const setWidth = useCallback((w: number) => {
    setWidthState(w);
    writePanelWidth(storage(), w);
  }, []);
  const start = (e: ReactPointerEvent) => {
    if (e.button !== 0) return;
    e.preventDefault();
    const startX = e.clientX;
    const startWidth = width;
    setDragging(true);
    document.body.classList.add('rp-resizing');
    const move = (ev: PointerEvent) => setWidth(draggedWidth(startWidth, startX, ev.clientX));
    const up = () => {
      setDragging(false);
      document.body.classList.remove('rp-resizing');
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      window.removeEventListener('pointercancel', up);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
    window.addEventListener('pointercancel', up);
  };
  return { width, dragging, start, reset: () => setWidth(DEFAULT_PANEL_WIDTH) };
}

function Rail({ open, onCommunity }: { open: string | null; onCommunity(): void }) {
  const enabled = useAppStore((s) => s.alerts.filter((a) => a.enabled).length);
  const pineOpen = useAppStore((s) => s.showPineDrawer);
  const s = appStore.getState();
  const badge = alertBadgeText(enabled);
  return (
    <nav className="rp-rail" data-testid="right-rail">
      {RIGHT_PANEL_TABS.map(({ id, label, short, icon: Icon }) => (
        <button
          key={id}
          type="button"
          className={`rp-rail-button${open === id ? ' on' : ''}`}
          title={label}
          aria-pressed={open === id}
          data-tab={id}
          onClick={() => s.setRightPanel(id)}
        >
          <Icon size={18} />
          <span>{short}</span>
          {id === 'alerts' && badge && <span className="rp-badge">{badge}</span>}
        </button>
      ))}
      <div className="rp-rail-sep" />
      <button
        type="button"
        className={`rp-rail-button${pineOpen ? ' on' : ''}`}
        title="Pine编辑器"
        aria-pressed={pineOpen}
        onClick={() => s.setShowPineDrawer(!pineOpen)}
      >
        <CodeXml size={18} />
        <span>Pine</span>
      </button>
      <div className="rp-rail-spacer" />
      <button type="button" className="rp-rail-button" title="交流群" onClick={onCommunity}>
        <MessagesSquare size={18} />
        <span>交流</span>
      </button>
    </nav>
  );
}

export function RightPanel({ narrow = false }: { narrow?: boolean }) {
  const tab = useAppStore((s) => s.rightPanel);
  const activeCode = useAppStore((s) => s.activeSymbol.thscode);
  const { width, dragging, start, reset } = usePanelWidth();
  const [batchOpen, setBatchOpen] = useState(false);
  const [communityOpen, setCommunityOpen] = useState(false);
  // The note typed since the last save or load; it belongs to the instrument it was typed for.
  const [noteBuffer, setNoteBuffer] = useState<string | null>(null);
  const bufferCode = useRef(activeCode);
  useEffect(() => {
    if (bufferCode.current !== activeCode) setNoteBuffer(null);
    bufferCode.current = activeCode;
  }, [activeCode]);
  const clearNoteBuffer = useCallback(() => setNoteBuffer(null), []);
  const openBatch = useCallback(() => setBatchOpen(true), []);
  // The rail and the dialogs are kept as the same elements, so that a new instrument, which
  // renders the panel for its notes, does not render them.
  const rail = useMemo(() => !narrow && <Rail open={tab} onCommunity={() => setCommunityOpen(true)} />, [narrow, tab]);
  const dialogs = useMemo(
    () => (
      <>
        <BatchImportModal open={batchOpen} onClose={() => setBatchOpen(false)} />
        <CommunityModal open={communityOpen} onClose={() => setCommunityOpen(false)} />
      </>
    ),
    [batchOpen, communityOpen],
  );

  return (
    <div className={`rp-frame${narrow ? ' narrow' : ''}`} data-testid="right-panel" data-tab={tab ?? ''}>
      {tab !== null && (
        <div className="rp-content" style={narrow ? undefined : { width }} data-width={narrow ? undefined : width}>
          {!narrow && <div className={`rp-resize${dragging ? ' dragging' : ''}`} title="左右拖动调整面板宽度" onPointerDown={start} onDoubleClick={reset} />}
          {tab === 'watchlist' && <WatchlistPanel onOpenBatchModal={openBatch} onSelectSymbol={clearNoteBuffer} />}
          {tab === 'alerts' && <AlertsTab />}
          {tab === 'objects' && <ObjectsTab />}
          {tab === 'data' && <DataWindowPanel />}
          {tab === 'notes' && <NotesTab buffer={bufferCode.current === activeCode ? noteBuffer : null} setBuffer={setNoteBuffer} />}
        </div>
      )}
      {rail}
      {dialogs}
    </div>
  );
}
