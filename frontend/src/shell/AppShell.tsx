import { useCallback, useEffect, useState } from 'react';
// The styles of the toolbars and panels, in the order their modules had them: the places
// they hold before their code arrives take the same room.
import '../ui/panel.css';
import '../panels/footer/footer.css';
import '../panels/replay/replay.css';
import '../drawings/drawings.css';
import '../panels/datawindow/datawindow.css';
import '../panels/watchlist/watchlist.css';
import '../panels/rightpanel/rightpanel.css';
import '../toolbar/toolbar.css';
import { ReplayBar } from '../panels/replay/ReplayBar';
import { readPanelWidth } from '../panels/rightpanel/panelWidth';
import { appStore, useAppStore } from '../store/appStore';
import { useUpdater } from '../updater/useUpdater';
import { lazyDialog } from './lazyDialog';
import { lazyModule } from './lazyModule';
import { ChartArea } from './ChartArea';
import { afterFirstChart, shellShownAtStart } from './firstChart';
import type { MobileTab } from './MobileTabBar';
import { MountPoint } from './MountPoint';
import { useGlobalKeys } from './useGlobalKeys';
import { useHostEvents } from './useHostEvents';
import { useNarrowLayout } from '../ui/useNarrowLayout';
import { startApp } from './startApp';

// The toolbars and panels: fetched once the first chart has painted.
const shellPanels = lazyModule(() => import('./shellPanels'));
const PANEL_RETRY_MS = 500;
const PANEL_ATTEMPTS = 5;

// Calls `done` once the panels' module is in; a failed fetch is tried again a few times.
function whenPanelsLoaded(done: () => void, attempt = 1): void {
  shellPanels.load().then(done, (e: unknown) => {
    if (attempt < PANEL_ATTEMPTS) setTimeout(() => whenPanelsLoaded(done, attempt + 1), PANEL_RETRY_MS);
    else console.error('the toolbars and panels could not be loaded', e);
  });
}

// Dialogs load their module when first shown.
const SettingsModal = lazyDialog(() => import('../settings/SettingsModal'));
const SymbolSearchModal = lazyDialog(() => import('../toolbar/SymbolSearchModal'));
const CompareSymbolModal = lazyDialog(() => import('../toolbar/CompareSymbolModal'));
const IndicatorsModal = lazyDialog(() => import('../indicatorDialogs/IndicatorsModal'));
const IndicatorSettingsModal = lazyDialog(() => import('../indicatorDialogs/IndicatorSettingsModal'));
const PineDrawer = lazyDialog(() => import('../pineUi/PineDrawer'));
const PineInputsModal = lazyDialog(() => import('../pineUi/PineInputsModal'));
const StrategyTesterDrawer = lazyDialog(() => import('../pineUi/tester/StrategyTesterDrawer'));

function useMobileTabs(narrow: boolean) {
  const [tab, setTab] = useState<MobileTab>('chart');
  const showPineDrawer = useAppStore((s) => s.showPineDrawer);
  // A new instrument closes the watchlist tab; the shell itself does not render again for
  // every instrument.
  useEffect(
    () =>
      appStore.subscribe((next, prev) => {
        if (next.activeSymbol.thscode !== prev.activeSymbol.thscode) setTab((t) => (t === 'watchlist' ? 'chart' : t));
      }),
    [],
  );

  // Leaving the narrow layout returns to the plain chart.
  useEffect(() => {
    if (!narrow) setTab('chart');
  }, [narrow]);

  const select = useCallback(
    (next: MobileTab) => {
      const s = appStore.getState();
      if (next === tab && next !== 'chart') {
        if (next === 'pine') s.setShowPineDrawer(false);
        setTab('chart');
        return;
      }
      if (next !== 'pine' && showPineDrawer) s.setShowPineDrawer(false);
      if (next === 'watchlist' || next === 'alerts') s.openRightPanel(next);
      if (next === 'pine') s.setShowPineDrawer(true);
      setTab(next);
    },
    [tab, showPineDrawer],
  );
  return { tab, select };
}

// Until the first chart has painted, the toolbars and panels hold their places with empty
// boxes of their size, so that the chart keeps its size when they mount.
function RightPanelPlace() {
  const tab = useAppStore((s) => s.rightPanel);
  const [width] = useState(() => {
    try {
      return readPanelWidth(window.localStorage);
    } catch {
      return readPanelWidth(null);
    }
  });
  return (
    <div className="rp-frame">
      {tab !== null && <div className="rp-content" style={{ width }} />}
      <div className="rp-rail" />
    </div>
  );
}

export function AppShell() {
  const narrow = useNarrowLayout();
  const updater = useUpdater();
  const { tab, select } = useMobileTabs(narrow);
  const showPineDrawer = useAppStore((s) => s.showPineDrawer);
  const showStrategyTester = useAppStore((s) => s.showStrategyTester);
  const showSettingsModal = useAppStore((s) => s.showSettingsModal);
  const showSearchModal = useAppStore((s) => s.showSearchModal);
  const showCompareModal = useAppStore((s) => s.showCompareModal);
  const showIndicatorsModal = useAppStore((s) => s.showIndicatorsModal);
  const editingIndicator = useAppStore((s) => s.editingIndicatorId !== null);
  const editingPineOverlayId = useAppStore((s) => s.editingPineOverlayId);

  const [whole, setWhole] = useState(() => shellShownAtStart() && shellPanels.loaded() !== null);
  useEffect(startApp, []);
  // Runs after the chart pane's own effects: the chart exists by now.
  useEffect(() => {
    performance.mark('page chart created');
    let live = true;
    const stop = afterFirstChart(appStore, () => whenPanelsLoaded(() => live && setWhole(true)));
    return () => {
      live = false;
      stop();
    };
  }, []);
  const panels = whole ? shellPanels.loaded() : null;
  useHostEvents();
  useGlobalKeys();

  const overlay = narrow && (tab === 'watchlist' || tab === 'alerts' || tab === 'drawings') ? tab : null;

  return (
    <div className={`app-shell${narrow ? ' narrow' : ''}`} data-testid="app-shell" data-layout={narrow ? 'narrow' : 'desktop'}>
      <MountPoint name="top-toolbar" className="top-toolbar">
        {panels ? <panels.TopToolbar /> : <div className="top-toolbar-strip" />}
      </MountPoint>
      <div className="app-row">
        {(!narrow || overlay === 'drawings') && (
          <MountPoint name="drawing-toolbar" className={overlay === 'drawings' ? 'narrow-overlay' : 'drawing-toolbar'}>
            {panels && <panels.DrawingToolbar overlay={overlay === 'drawings'} onChosen={() => overlay === 'drawings' && select('chart')} />}
          </MountPoint>
        )}
        <main className="main-column">
          <ChartArea narrow={narrow} />
          <MountPoint name="replay-bar">
            <ReplayBar />
          </MountPoint>
          {showStrategyTester && (
            <MountPoint name="strategy-tester">
              <StrategyTesterDrawer />
            </MountPoint>
          )}
          <MountPoint name="bottom-bar">{panels ? <panels.BottomBar /> : !narrow && <footer className="bottom-bar" />}</MountPoint>
        </main>
        {showPineDrawer && (
          <MountPoint name="pine-drawer" className="pine-drawer">
            <PineDrawer narrow={narrow} />
          </MountPoint>
        )}
        {/* The desktop always shows the panel's rail; the narrow layout shows a tab as an overlay. */}
        {(!narrow || overlay === 'watchlist' || overlay === 'alerts') && (
          <MountPoint name="right-panel" className={overlay ? 'narrow-overlay' : 'right-panel'}>
            {panels ? <panels.RightPanel narrow={narrow} /> : <RightPanelPlace />}
          </MountPoint>
        )}
      </div>
      {narrow && (panels ? <panels.MobileTabBar tab={tab} onSelect={select} /> : <nav className="mobile-tab-bar" />)}
      {showSettingsModal && <SettingsModal updater={updater} onClose={() => appStore.getState().setShowSettingsModal(false)} />}
      {editingPineOverlayId !== null && <PineInputsModal />}
      {showSearchModal && <SymbolSearchModal />}
      {showCompareModal && <CompareSymbolModal />}
      {showIndicatorsModal && <IndicatorsModal />}
      {editingIndicator && <IndicatorSettingsModal />}
      {panels && <panels.AlertToasts />}
      {panels && <panels.UpdateNotice updater={updater} />}
    </div>
  );
}
