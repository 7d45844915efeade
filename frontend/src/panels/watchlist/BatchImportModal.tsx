import { Check, List, LoaderCircle, X } from 'lucide-react';
import { useEffect, useMemo, useRef, useState } from 'react';
import { appStore, useAppStore } from '../../store/appStore';
import { DialogFoot } from '../../ui/DialogFoot';
import { ModalHead } from '../../ui/ModalHead';
import { errorText } from '../../store/storeKit';
import { resolveCodes } from './batchImport';
import { extractStockCodes } from './extractStockCodes';

export interface BatchImportModalProps {
  open: boolean;
  onClose(): void;
}

const PLACEHOLDER = ['可直接粘贴任意文字，例如：', '601058.SH', '赛轮轮胎', '601899.SH', '紫金矿业', '600276.SH 恒瑞医药', '300750'].join('\n');

function BatchImportPanel({ onClose }: { onClose(): void }) {
  const watchlist = useAppStore((s) => s.watchlist);
  const [text, setText] = useState('');
  const [removed, setRemoved] = useState<ReadonlySet<string>>(new Set());
  const [error, setError] = useState<string | null>(null);
  const [importing, setImporting] = useState(false);
  const area = useRef<HTMLTextAreaElement>(null);

  useEffect(() => {
    const t = setTimeout(() => area.current?.focus(), 30);
    return () => clearTimeout(t);
  }, []);

  const extracted = useMemo(() => extractStockCodes(text), [text]);
  const listed = useMemo(() => new Set(watchlist.map((w) => w.thscode.toUpperCase())), [watchlist]);
  const codes = extracted.items.filter((c) => !removed.has(c.thscode));
  const fresh = codes.filter((c) => !listed.has(c.thscode.toUpperCase()));
  const already = codes.length - fresh.length;

  const edit = (value: string) => {
    setText(value);
    setRemoved(new Set());
    setError(null);
  };
  const submit = async () => {
    if (importing || fresh.length === 0) return;
    setImporting(true);
    setError(null);
    try {
      const bridge = appStore.deps.bridge;
      const records = await resolveCodes(fresh, (q) => bridge.searchTickers(q));
      const added = await appStore.getState().addManyToWatchlist(records);
      if (added > 0) {
        onClose();
        return;
      }
      setError('所选股票均已在自选股中');
    } catch (err) {
      const message = errorText(err);
      setError(message ? `导入失败：${message}` : '批量导入失败，请重试');
    }
    setImporting(false);
  };

  return (
    <div className="modal-backdrop batch-backdrop" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div className="modal batch-modal" role="dialog" aria-modal="true" aria-label="批量添加自选股" data-testid="batch-import">
        <ModalHead onClose={onClose}>
          <List size={16} /> 批量添加自选股
        </ModalHead>
        <div className="modal-body">
          <div className="batch-hint">
            <span className="spacer">粘贴任意包含 6 位股票代码的文本，系统将自动过滤文字并去重</span>
            {text !== '' && (
              <button
                type="button"
                className="btn btn-small"
                onClick={() => {
                  edit('');
                  area.current?.focus();
                }}
              >
                清空
              </button>
            )}
          </div>
          <textarea
            ref={area}
            className="batch-text"
            rows={6}
            value={text}
            placeholder={PLACEHOLDER}
            aria-label="粘贴的文字"
            onChange={(e) => edit(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Escape') onClose();
              if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
                e.preventDefault();
                void submit();
              }
            }}
          />
          <div className="batch-summary">
            <span>已识别代码（{codes.length}）</span>
            {extracted.duplicateCount > 0 && <span className="muted">已自动去重 {extracted.duplicateCount} 项</span>}
            {already > 0 && <span className="muted">已有 {already} 项在自选</span>}
          </div>
          {codes.length === 0 ? (
            <div className="batch-empty">{text.trim() !== '' ? '未识别到有效的 6 位 A 股代码' : '在上方粘贴文字后，将在此实时显示提取出的股票代码'}</div>
          ) : (
            <div className="batch-chips" data-testid="batch-chips">
              {codes.map((c) =>
                listed.has(c.thscode.toUpperCase()) ? (
                  <span key={c.thscode} className="batch-chip listed" title="已在自选股中，导入时将自动跳过">
                    <Check size={12} />
                    {c.thscode}
                  </span>
                ) : (
                  <span key={c.thscode} className="batch-chip new" title="待添加到自选股">
                    {c.thscode}
                    <button type="button" className="icon-button" title="移除此代码" onClick={() => setRemoved((r) => new Set([...r, c.thscode]))}>
                      <X size={11} />
                    </button>
                  </span>
                ),
              )}
            </div>
          )}
          {error && (
            <div className="batch-error" role="alert">
              {error}
            </div>
          )}
        </div>
        <DialogFoot
          onCancel={onClose}
          cancelDisabled={importing}
          confirm={
            importing ? (
              <>
                <LoaderCircle size={13} className="spin" /> 正在解析并导入...
              </>
            ) : (
              `批量添加 (${fresh.length})`
            )
          }
          confirmDisabled={importing || fresh.length === 0}
          onConfirm={() => void submit()}
        >
          <span className="batch-foot-hint">支持 ⌘/Ctrl + Enter 快捷导入</span>
        </DialogFoot>
      </div>
    </div>
  );
}

export function BatchImportModal({ open, onClose }: BatchImportModalProps) {
  return open ? <BatchImportPanel onClose={onClose} /> : null;
}
