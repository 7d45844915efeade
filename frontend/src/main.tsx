import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles/theme.css';
import './styles/shell.css';
import './styles/dialogs.css';
import { AppShell } from './shell/AppShell';
import { startApp } from './shell/startApp';
import { appStore } from './store/appStore';

declare global {
  interface Window {
    __quorvelStore?: typeof appStore;
  }
}
// The page's state, reachable from the browser's developer tools and from the browser tests.
window.__quorvelStore = appStore;

startApp();

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <AppShell />
  </StrictMode>,
);
