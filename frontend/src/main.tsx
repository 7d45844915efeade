import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles/theme.css';
import './styles/shell.css';
import './styles/dialogs.css';
import { AppShell } from './shell/AppShell';
import { startApp } from './shell/startApp';
import { appStore } from './store/appStore';
import { bridge } from './bridge/commands';
import { mirrorPageSettings, restorePageSettings } from './lib/pageSettingsMirror';

// Steps of the start, for the start-up bench: every module has run by now.
performance.mark('page modules evaluated');

declare global {
  interface Window {
    __quorvelStore?: typeof appStore;
  }
}
// The page's state, reachable from the browser's developer tools and from the browser tests.
window.__quorvelStore = appStore;

async function start(): Promise<void> {
  // The store's first calls read no page setting: they leave at once, beside the settings'.
  startApp();
  if (bridge.hasHost) {
    const host = { load: bridge.loadPageSettings, save: bridge.savePageSetting };
    try {
      // The panels read their settings from the local storage as they mount.
      if (await restorePageSettings(host, window.localStorage)) mirrorPageSettings(host, window.localStorage);
    } catch {
      /* no local storage: the page runs on its defaults */
    }
  }
  performance.mark('page first render');
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <AppShell />
    </StrictMode>,
  );
}

void start();
