import { lazy, Suspense, useCallback, useEffect, useRef, useState } from 'react';
import { appStore, useAppStore } from '../store/appStore';
import { useUpdater } from '../updater/useUpdater';
import { AlertToasts } from './AlertToasts';
import { ChartArea } from './ChartArea';
import { MobileTabBar, type MobileTab } from './MobileTabBar';
import { MountPoint } from './MountPoint';
import { UpdateNotice } from './UpdateNotice';
import { useGlobalKeys } from './useGlobalKeys';
import { useHostEvents } from './useHostEvents';
import { useNarrowLayout } from './useNarrowLayout';

// The store starts once per page, also when the shell mounts twice in development.
let started = false;

// Dialogs load their module when first shown.
const SettingsModal = lazy(() => import('../settings/SettingsModal'));
const PineDrawer = lazy(() => import('../pine/PineDrawer'));
const PineInputsModal = lazy(() => import('../pine/PineInputsModal'));

function useMobileTabs(narrow: boolean) {
  const [tab, setTab] = useState<MobileTab>('chart');
  const showPineDrawer = useAppStore((s) => s.showPineDrawer);
  const activeCode = useAppStore((s) => s.activeSymbol.thscode);
  const lastCode = useRef(activeCode);

  useEffect(() => {
    if (lastCode.current !== activeCode && tab === 'watchlist') setTab('chart');
    lastCode.current = activeCode;
  }, [activeCode, tab]);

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
  const rightPanel = useAppStore((s) => s.rightPanel);
  const showPineDrawer = useAppStore((s) => s.showPineDrawer);
  const showStrategyTester = useAppStore((s) => s.showStrategyTester);
  const showSettingsModal = useAppStore((s) => s.showSettingsModal);
  const editingPineOverlayId = useAppStore((s) => s.editingPineOverlayId);

  useEffect(() => {
    if (started) return;
    started = true;
    void appStore.getState().initApp();
  }, []);
  useHostEvents();
  useGlobalKeys();

  const overlay = narrow && (tab === 'watchlist' || tab === 'alerts' || tab === 'drawings') ? tab : null;

  return (
    <div className={`app-shell${narrow ? ' narrow' : ''}`} data-testid="app-shell" data-layout={narrow ? 'narrow' : 'desktop'}>
      <MountPoint name="top-toolbar" className="top-toolbar" />
      <div className="app-row">
        {(!narrow || overlay === 'drawings') && (
          <MountPoint name="drawing-toolbar" className={overlay === 'drawings' ? 'narrow-overlay' : 'drawing-toolbar'} />
        )}
        <main className="main-column">
          <ChartArea narrow={narrow} />
          <MountPoint name="replay-bar" />
          {showStrategyTester && <MountPoint name="strategy-tester" />}
          <MountPoint name="bottom-bar" />
        </main>
        {showPineDrawer && (
          <MountPoint name="pine-drawer" className="pine-drawer">
            <Suspense fallback={null}>
              <PineDrawer narrow={narrow} />
            </Suspense>
          </MountPoint>
        )}
        {((!narrow && rightPanel !== null) || overlay === 'watchlist' || overlay === 'alerts') && (
          <MountPoint name="right-panel" className={overlay ? 'narrow-overlay' : 'right-panel'} />
        )}
      </div>
      {narrow && <MobileTabBar tab={tab} onSelect={select} />}
      <Suspense fallback={null}>
        {showSettingsModal && (
          <SettingsModal
            updater={updater}
            onClose={() => appStore.getState().setShowSettingsModal(false)}
          />
        )}
        {editingPineOverlayId !== null && <PineInputsModal />}
      </Suspense>
      <AlertToasts />
      <UpdateNotice updater={updater} />
    </div>
  );
}
