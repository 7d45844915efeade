import { lazy, Suspense } from 'react';
import { FavoriteToolsBar } from '../drawings/FavoriteToolsBar';
import { ChartPane } from './ChartPane';
import { useAppStore } from '../store/appStore';
import { useActionToast } from '../ui/actionToast';
import { MountPoint } from './MountPoint';
import { PANE_COUNT, paneInstruments } from './paneInstruments';

// The small charts load their module with the first split layout.
const MiniChartPane = lazy(() => import('../panels/minichart/MiniChartPane'));

// The same element at every render, so that the host's renders for loading and new bars do
// not reach the favourites bar and the pane.
const PANE = (
  <MountPoint name="chart-pane" className="fill">
    {/* First: docked, it takes a strip beside the pane (drawings.css). */}
    <FavoriteToolsBar />
    <ChartPane />
  </MountPoint>
);

// The active pane's full chart; its data attributes tell what the chart shows.
function ActiveChart() {
  const contextKey = useAppStore((s) => s.candlesContextKey);
  const barCount = useAppStore((s) => s.candles.length);
  const loading = useAppStore((s) => s.loading);
  const toast = useActionToast();
  return (
    <div className="chart-host" data-testid="chart" data-context={contextKey} data-bars={barCount} data-loading={loading}>
      {PANE}
      {toast && <div className="action-toast">{toast}</div>}
    </div>
  );
}

export function ChartArea({ narrow }: { narrow: boolean }) {
  const splitLayout = useAppStore((s) => s.splitLayout);
  const activePaneIndex = useAppStore((s) => s.activePaneIndex);
  // The instrument matters only to the split layouts' small charts.
  const activeSymbol = useAppStore((s) => (s.splitLayout === '1' ? null : s.activeSymbol));
  const watchlist = useAppStore((s) => s.watchlist);
  const paneStates = useAppStore((s) => s.paneStates);
  const selectPane = useAppStore((s) => s.selectPane);

  if (narrow || splitLayout === '1') {
    return (
      <div className="chart-area" data-layout="1">
        <ActiveChart />
      </div>
    );
  }
  const panes = paneInstruments(PANE_COUNT[splitLayout], activeSymbol!, watchlist, paneStates);
  return (
    <div className={`chart-area chart-grid grid-${splitLayout}`} data-layout={splitLayout}>
      {panes.map((pane, i) =>
        i === activePaneIndex ? (
          <div key={i} className="pane-cell pane-active" data-pane={i}>
            <ActiveChart />
          </div>
        ) : (
          <div key={i} className="pane-cell" data-pane={i} data-symbol={pane.symbol.thscode} data-timeframe={pane.timeframe}>
            <MountPoint name="mini-chart" className="fill">
              <Suspense fallback={null}>
                <MiniChartPane item={pane.symbol} snapshot={paneStates[i]} onSelect={() => void selectPane(i, { ...pane.symbol, currency: 'CNY' })} />
              </Suspense>
            </MountPoint>
          </div>
        ),
      )}
    </div>
  );
}
