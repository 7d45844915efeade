import { useEffect, useRef, useState } from 'react';
import { appStore, useAppStore } from '../../store/appStore';

export interface NotesTabProps {
  // The text typed since the last save or load, or null.
  buffer: string | null;
  setBuffer(text: string | null): void;
}

const SAVED_MS = 1500;

export function NotesTab({ buffer, setBuffer }: NotesTabProps) {
  const symbol = useAppStore((s) => s.activeSymbol);
  const stored = useAppStore((s) => s.symbolNote);
  const savedAt = useAppStore((s) => s.symbolNoteUpdatedAt);
  const [justSaved, setJustSaved] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  const save = () => {
    appStore.getState().saveCurrentSymbolNote(buffer ?? stored);
    setBuffer(null);
    setJustSaved(true);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setJustSaved(false), SAVED_MS);
  };

  return (
    <div className="panel notes-tab" data-testid="notes-tab">
      <header className="panel-head">
        <span className="panel-title notes-title">笔记 · {symbol.name}</span>
        <span className="spacer" />
        <button type="button" className="btn btn-small" onClick={save}>
          {justSaved ? '已保存' : '保存'}
        </button>
      </header>
      <textarea
        className="notes-text"
        aria-label="个股笔记"
        value={buffer ?? stored}
        placeholder={`记录 ${symbol.name} (${symbol.ticker}) 的基本面逻辑、关键支撑阻力位或复盘总结...\n\n自动持久化到本地 SQLite 数据库。`}
        onChange={(e) => setBuffer(e.target.value)}
        onBlur={() => {
          if (buffer !== null && buffer !== stored) save();
        }}
      />
      {savedAt !== null && <div className="notes-foot">上次保存：{new Date(savedAt).toLocaleString('zh-CN')}</div>}
    </div>
  );
}
