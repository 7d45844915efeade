import { useCallback, useEffect, useState } from 'react';
import { BottomBar } from '../panels/footer/BottomBar';
import { ReplayBar } from '../panels/replay/ReplayBar';
import { DrawingToolbar } from '../drawings/DrawingToolbar';
import { RightPanel } from '../panels/rightpanel/RightPanel';
import { appStore, useAppStore } from '../store/appStore';
import { TopToolbar } from '../toolbar/TopToolbar';
import { useUpdater } from '../updater/useUpdater';
import { AlertToasts } from './AlertToasts';
import { lazyDialog } from './lazyDialog';
import { ChartArea } from './ChartArea';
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

  useEffect(startApp, []);
  useHostEvents();
  useGlobalKeys();

  const overlay = narrow && (tab === 'watchlist' || tab === 'alerts' || tab === 'drawings') ? tab : null;

  return (
    <div className={`app-shell${narrow ? ' narrow' : ''}`} data-testid="app-shell" data-layout={narrow ? 'narrow' : 'desktop'}>
      <MountPoint name="top-toolbar" className="top-toolbar">
        <TopToolbar />
      </MountPoint>
      <div className="app-row">
        {(!narrow || overlay === 'drawings') && (
          <MountPoint name="drawing-toolbar" className={overlay === 'drawings' ? 'narrow-overlay' : 'drawing-toolbar'}>
            <DrawingToolbar overlay={overlay === 'drawings'} onChosen={() => overlay === 'drawings' && select('chart')} />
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
          <MountPoint name="bottom-bar">
            <BottomBar />
          </MountPoint>
        </main>
        {showPineDrawer && (
          <MountPoint name="pine-drawer" className="pine-drawer">
            <PineDrawer narrow={narrow} />
          </MountPoint>
        )}
        {/* The desktop always shows the panel's rail; the narrow layout shows a tab as an overlay. */}
        {(!narrow || overlay === 'watchlist' || overlay === 'alerts') && (
          <MountPoint name="right-panel" className={overlay ? 'narrow-overlay' : 'right-panel'}>
            <RightPanel narrow={narrow} />
          </MountPoint>
        )}
      </div>
      {narrow && <MobileTabBar tab={tab} onSelect={select} />}
      {showSettingsModal && (
        <SettingsModal updater={updater} onClose={() => appStore.getState().setShowSettingsModal(false)} />
      )}
      {editingPineOverlayId !== null && <PineInputsModal />}
      {showSearchModal && <SymbolSearchModal />}
      {showCompareModal && <CompareSymbolModal />}
      {showIndicatorsModal && <IndicatorsModal />}
      {editingIndicator && <IndicatorSettingsModal />}
      <AlertToasts />
      <UpdateNotice updater={updater} />
    </div>
  );
}
