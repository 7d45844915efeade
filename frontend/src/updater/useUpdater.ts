import { useEffect, useSyncExternalStore } from 'react';
import { bridge, isDesktop } from '../bridge/commands';
import { listen } from '../bridge/transport';
import { UpdaterController } from './updaterController';

const AUTO_CHECK_DELAY_MS = 3000;

export const updater = new UpdaterController({
  isDesktop,
  check: () => bridge.checkForUpdate(),
  downloadAndInstall: () => bridge.downloadAndInstallUpdate(),
  restart: () => bridge.restartProcess(),
  onProgress: (handler) => listen('updater-download', handler),
});

export function useUpdater() {
  const state = useSyncExternalStore(updater.subscribe, updater.getState);
  useEffect(() => {
    if (!isDesktop) return;
    const timer = setTimeout(() => void updater.check(false), AUTO_CHECK_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);
  return { state, relaunchNow: updater.relaunchNow, dismiss: updater.dismiss, checkNow: updater.checkNow };
}

export type UpdaterApi = ReturnType<typeof useUpdater>;
