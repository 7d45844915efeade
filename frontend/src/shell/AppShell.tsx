import { useCallback, useEffect, useState } from 'react';
import { BottomBar } from '../panels/footer/BottomBar';
import { ReplayBar } from '../panels/replay/ReplayBar';
import { DrawingToolbar } from '../drawings/DrawingToolbar';
import { RightPanel } from '../panels/rightpanel/RightPanel';
import { readPanelWidth } from '../panels/rightpanel/panelWidth';
import { appStore, useAppStore } from '../store/appStore';
import { TopToolbar } from '../toolbar/TopToolbar';
import { useUpdater } from '../updater/useUpdater';
import { AlertToasts } from './AlertToasts';
import { lazyDialog } from './lazyDialog';
import { ChartArea } from './ChartArea';
import { afterFirstChart, shellShownAtStart } from './firstChart';
import { MobileTabBar, type MobileTab } from './MobileTabBar';
import { MountPoint } from './MountPoint';
import { UpdateNotice } from './UpdateNotice';
import { useGlobalKeys } from './useGlobalKeys';
import { useHostEvents } from './useHostEvents';
import { useNarrowLayout } from '../ui/useNarrowLayout';
import { startApp } from './startApp';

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

  const [whole, setWhole] = useState(shellShownAtStart);
  useEffect(startApp, []);
  // Runs after the chart pane's own effects: the chart exists by now.
  useEffect(() => afterFirstChart(appStore, () => setWhole(true)), []);
  useHostEvents();
  useGlobalKeys();

  const overlay = narrow && (tab === 'watchlist' || tab === 'alerts' || tab === 'drawings') ? tab : null;

  return (
    <div className={`app-shell${narrow ? ' narrow' : ''}`} data-testid="app-shell" data-layout={narrow ? 'narrow' : 'desktop'}>
      <MountPoint name="top-toolbar" className="top-toolbar">
        {whole ? <TopToolbar /> : <div className="top-toolbar-strip" />}
      </MountPoint>
      <div className="app-row">
        {(!narrow || overlay === 'drawings') && (
          <MountPoint name="drawing-toolbar" className={overlay === 'drawings' ? 'narrow-overlay' : 'drawing-toolbar'}>
            {whole && <DrawingToolbar overlay={overlay === 'drawings'} onChosen={() => overlay === 'drawings' && select('chart')} />}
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
          <MountPoint name="bottom-bar">{whole ? <BottomBar /> : !narrow && <footer className="bottom-bar" />}</MountPoint>
        </main>
        {showPineDrawer && (
          <MountPoint name="pine-drawer" className="pine-drawer">
            <PineDrawer narrow={narrow} />
          </MountPoint>
        )}
        {/* The desktop always shows the panel's rail; the narrow layout shows a tab as an overlay. */}
        {(!narrow || overlay === 'watchlist' || overlay === 'alerts') && (
          <MountPoint name="right-panel" className={overlay ? 'narrow-overlay' : 'right-panel'}>
            {whole ? <RightPanel narrow={narrow} /> : <RightPanelPlace />}
          </MountPoint>
        )}
      </div>
      {narrow && (whole ? <MobileTabBar tab={tab} onSelect={select} /> : <nav className="mobile-tab-bar" />)}
      {showSettingsModal && <SettingsModal updater={updater} onClose={() => appStore.getState().setShowSettingsModal(false)} />}
      {editingPineOverlayId !== null && <PineInputsModal />}
      {showSearchModal && <SymbolSearchModal />}
      {showCompareModal && <CompareSymbolModal />}
      {showIndicatorsModal && <IndicatorsModal />}
      {editingIndicator && <IndicatorSettingsModal />}
      {whole && <AlertToasts />}
      {whole && <UpdateNotice updater={updater} />}
    </div>
  );
}
