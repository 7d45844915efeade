import { Check, Plus, X } from 'lucide-react';
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { DialogSearchField } from '../ui/DialogSearchField';
import { appStore, useAppStore } from '../store/appStore';
import { errorText } from '../store/storeKit';
import type { TickerInfo } from '../types';
import { useImeGuard } from './imeGuard';
import { assetTypeTag, bestMatch, useDelayedFocus, useTickerSearch } from './tickerSearch';
import './toolbar.css';

export default function SymbolSearchModal() {
  const initialQuery = useAppStore((s) => s.searchInitialQuery);
  const watchlist = useAppStore((s) => s.watchlist);
  const search = useTickerSearch(initialQuery, true);
  const { text, results } = search;
  const [highlight, setHighlight] = useState(0);
  const [watchError, setWatchError] = useState<string | null>(null);
  const field = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const opening = useRef(false);
  // Where the pointer last moved: rows scrolling under a still pointer do not take the highlight.
  const pointer = useRef({ x: -1, y: -1 });
  const ime = useImeGuard();
  useDelayedFocus(field, 30);

  useEffect(() => setHighlight(0), [results]);

  const close = () => appStore.getState().setShowSearchModal(false);
  const open = (t: TickerInfo) => {
    const s = appStore.getState();
    s.setShowSearchModal(false);
    void s.setSymbol(t);
  };
  const openOnce = (t: TickerInfo) => {
    if (opening.current) return;
    opening.current = true;
    open(t);
  };

  const move = (by: number) => {
    if (results.length === 0) return;
    const next = (highlight + by + results.length) % results.length;
    setHighlight(next);
    list.current?.querySelector(`[data-index="${next}"]`)?.scrollIntoView?.({ block: 'nearest' });
  };

  const enter = async () => {
    if (opening.current) return;
    const q = text.trim();
    if (search.answeredQuery === q && results.length > 0) {
      openOnce(results[highlight] ?? bestMatch(results, q)!);
      return;
    }
    // Enter before the results arrived: search now and open the best match of that answer.
    opening.current = true;
    const answer = await search.searchNow();
    const pick = answer && bestMatch(answer, q);
    if (pick) open(pick);
    else opening.current = false;
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (ime.composing(e)) return;
    if (e.key === 'Escape') {
      e.preventDefault();
      close();
    } else if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      move(e.key === 'ArrowDown' ? 1 : -1);
    } else if (e.key === 'Enter') {
      e.preventDefault();
      void enter();
    }
  };

  const addToWatchlist = (t: TickerInfo) => {
    setWatchError(null);
    appStore
      .getState()
      .addToWatchlist(t)
      .catch((err: unknown) => setWatchError(errorText(err)));
  };

  const listed = new Set(watchlist.map((w) => w.thscode));
  let body;
  if (results.length > 0) {
    body = results.map((r, i) => {
      const inList = listed.has(r.thscode);
      return (
        <div
          key={r.thscode}
          role="option"
          aria-selected={i === highlight}
          data-index={i}
          data-thscode={r.thscode}
          className={`search-row${i === highlight ? ' highlighted' : ''}`}
          onMouseMove={(e) => {
            if (e.clientX === pointer.current.x && e.clientY === pointer.current.y) return;
            pointer.current = { x: e.clientX, y: e.clientY };
            setHighlight(i);
          }}
          onClick={() => openOnce(r)}
        >
          <span className="search-ticker">{r.ticker}</span>
          <span className="search-name">{r.name}</span>
          <span className="search-tag">{assetTypeTag(r.asset_type)}</span>
          <span className="search-exchange">{r.exchange}</span>
          <button
            type="button"
            className={`icon-button search-watch${inList ? ' listed' : ''}`}
            title={inList ? '已在自选中' : '加入自选'}
            aria-label={inList ? '已在自选中' : '加入自选'}
            disabled={inList}
            onClick={(e) => {
              e.stopPropagation();
              addToWatchlist(r);
            }}
          >
            {inList ? <Check size={14} /> : <Plus size={14} />}
          </button>
        </div>
      );
    });
  } else {
    body = <div className="search-empty">{search.searching ? '正在检索标的...' : '未找到匹配的标的'}</div>;
  }

  return (
    <div className="modal-backdrop modal-top" onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <div className="modal search-modal" role="dialog" aria-label="股票代码搜索" data-testid="symbol-search">
        <div className="modal-head">
          <div className="modal-title">股票代码搜索</div>
          <button type="button" className="icon-button" title="关闭" aria-label="关闭" onClick={close}>
            <X size={16} />
          </button>
        </div>
        <DialogSearchField
          ref={field}
          aria-label="搜索标的"
          placeholder="搜索 A 股 / 港股 / 美股代码或名称，例如 300750 / 宁德时代 / 00700 / AAPL..."
          value={text}
          onChange={(e) => search.setText(e.target.value)}
          onKeyDown={onKeyDown}
          onCompositionStart={ime.onCompositionStart}
          onCompositionEnd={ime.onCompositionEnd}
        />
        <div ref={list} className="search-results" role="listbox" data-testid="search-results" data-query={search.answeredQuery ?? undefined}>
          {body}
        </div>
        <div className="search-foot">
          <span>↑↓ 选择标的 · Enter 直接打开 · Esc 关闭</span>
          {watchError && <span className="search-error">{watchError}</span>}
          {results.length > 0 && <span className="search-count">共 {results.length} 条</span>}
        </div>
      </div>
    </div>
  );
}
