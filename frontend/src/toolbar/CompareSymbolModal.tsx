import { GitCompareArrows, Plus, X } from 'lucide-react';
import { useRef, useState } from 'react';
import { DialogSearchField } from '../ui/DialogSearchField';
import { appStore, useAppStore } from '../store/appStore';
import type { TickerInfo } from '../types';
import { useDelayedFocus, useTickerSearch } from './tickerSearch';
import './toolbar.css';

export default function CompareSymbolModal() {
  const activeCode = useAppStore((s) => s.activeSymbol.thscode);
  const compareSeries = useAppStore((s) => s.compareSeries);
  const search = useTickerSearch('', false);
  const [adding, setAdding] = useState<ReadonlySet<string>>(new Set());
  const field = useRef<HTMLInputElement>(null);
  useDelayedFocus(field, 30);

  const close = () => appStore.getState().setShowCompareModal(false);
  const compared = new Set(compareSeries.map((c) => c.thscode));
  const rows = search.results.filter((r) => r.thscode !== activeCode);

  const add = async (t: TickerInfo) => {
    if (compared.has(t.thscode) || adding.has(t.thscode)) return;
    setAdding((a) => new Set(a).add(t.thscode));
    try {
      await appStore.getState().addCompareSymbol(t);
    } finally {
      setAdding((a) => {
        const next = new Set(a);
        next.delete(t.thscode);
        return next;
      });
    }
  };

  return (
    <div className="modal-backdrop modal-top" onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <div className="modal compare-modal" role="dialog" aria-label="叠加品种对比" data-testid="compare-modal">
        <div className="modal-head">
          <div className="modal-title">
            <GitCompareArrows size={16} color="#2962ff" /> 叠加品种对比
          </div>
          <button type="button" className="icon-button" title="关闭" aria-label="关闭" onClick={close}>
            <X size={16} />
          </button>
        </div>
        {compareSeries.length > 0 && (
          <div className="compare-chips" data-testid="compare-chips">
            <span className="compare-chips-label">已叠加:</span>
            {compareSeries.map((c) => (
              <span key={c.thscode} className="compare-chip" data-thscode={c.thscode}>
                <span className="compare-dot" style={{ background: c.color }} />
                {c.name}
                <button
                  type="button"
                  className="compare-chip-remove"
                  title="移除"
                  aria-label={`移除 ${c.name}`}
                  onClick={() => appStore.getState().removeCompareSymbol(c.thscode)}
                >
                  <X size={11} />
                </button>
              </span>
            ))}
          </div>
        )}
        <DialogSearchField
          ref={field}
          aria-label="搜索对比标的"
          placeholder="搜索要叠加对比的股票或指数（将自动切为百分比坐标）..."
          value={search.text}
          onChange={(e) => search.setText(e.target.value)}
        />
        <div className="search-results" data-testid="compare-results" data-query={search.answeredQuery ?? undefined}>
          {rows.map((r) => {
            const done = compared.has(r.thscode);
            return (
              <div key={r.thscode} className={`search-row${done ? ' compared' : ''}`} data-thscode={r.thscode} onClick={() => void add(r)}>
                <span className="search-ticker">{r.ticker}</span>
                <span className="search-name">{r.name}</span>
                <span className="search-exchange">{r.exchange}</span>
                {done ? (
                  <span className="compare-tag done">已叠加</span>
                ) : (
                  <span className="compare-tag">
                    {adding.has(r.thscode) ? (
                      '加载中...'
                    ) : (
                      <>
                        <Plus size={12} /> 对比
                      </>
                    )}
                  </span>
                )}
              </div>
            );
          })}
        </div>
      </div>
    </div>
  );
}
