// The full interactive chart of the active pane, made of the chart, the drawing tools and
// the Pine layer, with its overlays: legend, event card, restore-view button, error banner,
// loading badge, menus and the watermark.

import { memo, useCallback, useEffect, useMemo, useRef, useState, type ComponentProps, type ComponentType } from 'react';
import { drawableOverlays, pineChartLayer } from '../pineUi/chartLayer';
import { PineTablesOverlay } from '../pineUi/PineTablesOverlay';
import { showActionToast } from '../ui/actionToast';
import { appStore, useAppStore } from '../store/appStore';
import { ChartController } from '../chart/chartController';
import { registerChartDebug } from '../chart/chartDebug';
import { ChartLegend } from '../chart/ChartLegend';
import { ChartWatermark } from '../chart/ChartWatermark';
import { instrumentPrecision } from '../kit/precision';
import { PriceScaleMenu } from '../chart/PriceScaleMenu';
import { visibleCandlesOf } from '../chart/seriesPlan';
import { DrawingHint } from '../drawings/DrawingHint';
import { useChartPointer, type ContextMenuState, type HoveredBadge } from '../drawings/pointer/useChartPointer';
import { toolLabel } from '../drawings/catalog';
import { afterFirstChart } from './firstChart';
import { lazyPart } from './lazyDialog';
import { lazyModule } from './lazyModule';
import '../chart/chart.css';

type ChartMenus = typeof import('./chartMenus');
const chartMenus = lazyModule(() => import('./chartMenus'));

// One of the menus' components; it shows nothing until their module is in.
function menuPart<K extends keyof ChartMenus>(key: K) {
  type Props = ComponentProps<ChartMenus[K]> & object;
  return lazyPart(chartMenus, (m) => m[key] as ComponentType<Props>);
}
const ChartContextMenu = menuPart('ChartContextMenu');
const PriceScaleList = menuPart('PriceScaleList');
const DrawingStyleBar = menuPart('DrawingStyleBar');
const TextNoteEditor = menuPart('TextNoteEditor');

// Fetches the menus' module when the page is idle after the first chart; a failed fetch is
// tried again at their first use.
function preloadChartMenus(): () => void {
  let cancel = () => {};
  const stop = afterFirstChart(appStore, () => {
    const load = () => void chartMenus.load().catch(() => {});
    if (typeof requestIdleCallback === 'function') {
      const id = requestIdleCallback(load, { timeout: 2000 });
      cancel = () => cancelIdleCallback(id);
    } else {
      const id = setTimeout(load, 200);
      cancel = () => clearTimeout(id);
    }
  });
  return () => {
    stop();
    cancel();
  };
}

// The style bar and the note editor mount only while there is something for them to show.
function DrawingTools({ pane }: { pane: ChartController | null }) {
  const styling = useAppStore((s) => s.selectedDrawingId !== null);
  const noting = useAppStore((s) => s.editingTextId !== null || s.textModalId !== null);
  return (
    <>
      {styling && <DrawingStyleBar />}
      {noting && <TextNoteEditor pane={pane} />}
    </>
  );
}

function EventCard({ hovered, width }: { hovered: HoveredBadge; width: number }) {
  const ev = hovered.badge.event;
  const left = Math.max(12, Math.min(hovered.x - 95, (width || 600) - 240));
  const dividend = ev.kind === 'D';
  return (
    <div className="event-card" data-testid="event-card" style={{ left }}>
      <span className="event-card-kind" style={{ background: dividend ? '#2962ff' : '#089981' }}>
        {ev.kind || 'E'}
      </span>
      <div className="event-card-body">
        <div className="event-card-title">{ev.title}</div>
        {ev.detail && <div className="event-card-detail">{ev.detail}</div>}
      </div>
    </div>
  );
}

// The loading badge and the error banner follow their own keys, so that loading does not
// render the pane.
function ChartStatus() {
  const error = useAppStore((s) => s.error);
  const loading = useAppStore((s) => s.loading);
  const loadingMore = useAppStore((s) => s.loadingMoreHistory);
  return (
    <>
      {error && (
        <div className="chart-error" role="alert" data-testid="chart-error">
          {error}
        </div>
      )}
      {(loadingMore || loading) && (
        <div className="chart-loading" data-testid="chart-loading">
          {loadingMore ? '正在加载更早历史 K 线...' : '正在加载行情...'}
        </div>
      )}
    </>
  );
}

// Memoised: what it shows comes from the store, so its host's renders need not reach it.
// The overlays that read the store themselves are kept as the same elements, so the pane's
// renders for new bars do not reach them either.
export const ChartPane = memo(function ChartPane() {
  const paneRef = useRef<HTMLDivElement>(null);
  const chartRef = useRef<HTMLDivElement>(null);
  const [controller, setController] = useState<ChartController | null>(null);
  const [paneTops, setPaneTops] = useState<Record<string, number>>({});
  const [boxZoomed, setBoxZoomed] = useState(false);
  const [menu, setMenu] = useState<ContextMenuState | null>(null);
  const [lockCrosshair, setLockCrosshair] = useState(false);
  const [hoveredBadge, setHoveredBadge] = useState<HoveredBadge | null>(null);
  const [placedCount, setPlacedCount] = useState(0);

  const candles = useAppStore((s) => s.candles);
  const replay = useAppStore((s) => s.replay);
  const theme = useAppStore((s) => s.theme);
  const priceScalePosition = useAppStore((s) => s.priceScalePosition);
  const activeTool = useAppStore((s) => s.activeTool);
  const pineOverlays = useAppStore(drawableOverlays);

  const visible = useMemo(() => visibleCandlesOf(candles, replay), [candles, replay]);
  const code = useAppStore((s) => s.activeSymbol.thscode);
  const precision = useMemo(() => instrumentPrecision(code, visible), [code, visible]);

  useEffect(() => {
    const el = chartRef.current;
    if (!el) return;
    const c = new ChartController(
      el,
      appStore,
      {
        onPaneTops: setPaneTops,
        onToast: showActionToast,
        onBoxZoomReset: () => setBoxZoomed(false),
      },
      pineChartLayer,
    );
    setController(c);
    const unregister = registerChartDebug(c);
    const stopPreload = preloadChartMenus();
    return () => {
      stopPreload();
      unregister();
      c.dispose();
      setController(null);
    };
  }, []);

  const closeMenu = useCallback(() => setMenu(null), []);
  useChartPointer(controller, chartRef, {
    onMenu: setMenu,
    onCloseMenu: closeMenu,
    onHoverBadge: setHoveredBadge,
    onBoxZoomed: setBoxZoomed,
    onPlacedCount: setPlacedCount,
  });

  const toggleLock = useCallback(() => {
    setLockCrosshair((on) => {
      const next = !on;
      controller?.setLockCrosshair(next);
      showActionToast(next ? '已按时间锁定垂直光标线' : '已取消锁定垂直光标线');
      return next;
    });
  }, [controller]);

  const last = visible[visible.length - 1];
  const tables = useMemo(() => <PineTablesOverlay scripts={pineOverlays} />, [pineOverlays]);
  const tools = useMemo(() => <DrawingTools pane={controller} />, [controller]);
  const hint = useMemo(() => <DrawingHint placed={placedCount} />, [placedCount]);
  const tail = useMemo(
    () => (
      <>
        <PriceScaleMenu onNotify={showActionToast} List={PriceScaleList} />
        <ChartWatermark dark={theme === 'dark'} scaleOnLeft={priceScalePosition === 'left'} />
      </>
    ),
    [theme, priceScalePosition],
  );

  return (
    <div ref={paneRef} className={`chart-pane${activeTool !== 'crosshair' ? ' drawing' : ''}`} data-testid="chart-pane">
      <div ref={chartRef} className="chart-canvas" data-testid="chart-canvas" />
      <ChartLegend candles={visible} paneTops={paneTops} precision={precision} />
      {tables}
      {tools}
      {hoveredBadge && <EventCard hovered={hoveredBadge} width={paneRef.current?.clientWidth ?? 600} />}
      {hint}
      {boxZoomed && activeTool === 'crosshair' && (
        <button
          type="button"
          className="restore-view"
          onClick={() => {
            controller?.fitAll();
            setBoxZoomed(false);
          }}
        >
          恢复视野
        </button>
      )}
      <ChartStatus />
      {menu && controller && (
        <ChartContextMenu
          menu={menu}
          lockCrosshair={lockCrosshair}
          lastClose={last ? last.close : null}
          precision={precision}
          toolLabel={toolLabel}
          onClose={closeMenu}
          onResetView={() => controller.resetView()}
          onToggleLockCrosshair={toggleLock}
          onNotify={showActionToast}
        />
      )}
      {tail}
    </div>
  );
});
