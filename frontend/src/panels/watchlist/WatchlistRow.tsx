import { memo } from 'react';
import type { PositionRecord, QuoteSnapshot, WatchlistItem } from '../../types';
import { fixed2, signedPct } from '../../ui/numberFormat';
import { DEMO_QUOTE_TITLE } from '../../lib/demoQuote';
import { FlagPennant } from './FlagPennant';
import { positionTexts } from './rowText';

export interface RowHandlers {
  select(item: WatchlistItem): void;
  openFlag(item: WatchlistItem, box: DOMRect): void;
  openMenu(item: WatchlistItem, x: number, y: number): void;
}

export interface WatchlistRowProps {
  item: WatchlistItem;
  snapshot: QuoteSnapshot | undefined;
  position: PositionRecord | undefined;
  flag: string | undefined;
  active: boolean;
  upColor: string;
  downColor: string;
  handlers: RowHandlers;
}

// One instrument of the watchlist; re-rendered only when its own quote, flag or position changes.
export const WatchlistRow = memo(function WatchlistRow({ item, snapshot, position, flag, active, upColor, downColor, handlers }: WatchlistRowProps) {
  const pct = snapshot?.price_change_ratio_pct;
  const hasPct = typeof pct === 'number' && Number.isFinite(pct);
  const demo = snapshot?.demo === true;
  // A made-up quote says so and gives a position no gain.
  const pos = position ? positionTexts(position, demo ? undefined : snapshot?.last_price) : null;
  return (
    <div
      className={`wl-row${active ? ' active' : ''}`}
      data-code={item.thscode}
      onClick={() => handlers.select(item)}
      onContextMenu={(e) => {
        e.preventDefault();
        handlers.openMenu(item, e.clientX, e.clientY);
      }}
    >
      <div className="wl-line">
        <button
          type="button"
          className={`wl-flag${flag ? ' on' : ''}`}
          title={flag ? '更改或取消标签颜色' : '打颜色标签'}
          onClick={(e) => {
            e.stopPropagation();
            handlers.openFlag(item, e.currentTarget.getBoundingClientRect());
          }}
        >
          <FlagPennant color={flag} />
        </button>
        <div className="wl-name-cell">
          <span className="wl-ticker">
            {item.ticker}
            {demo && (
              <span className="demo-tag" title={DEMO_QUOTE_TITLE}>
                演示
              </span>
            )}
          </span>
          <span className="wl-name">{item.name}</span>
        </div>
        <span className="wl-price">{snapshot ? fixed2(snapshot.last_price) : '--'}</span>
        <span className="wl-pct" style={hasPct ? { color: pct >= 0 ? upColor : downColor } : undefined}>
          {hasPct ? signedPct(pct) : '--'}
        </span>
      </div>
      {pos && (
        <div className="wl-position">
          <span className="wl-cost">{pos.cost}</span>
          {pos.gain && <span style={{ color: pos.gain.up ? upColor : downColor }}>{pos.gain.text}</span>}
        </div>
      )}
    </div>
  );
});
