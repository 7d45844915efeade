import { appStore } from '../store/appStore';

// The store starts once per page, also when the shell mounts twice in development. The
// page's entry starts it before the first render, so its first calls are on their way
// while the shell renders; a shell mounted on its own starts it when it mounts.
let started = false;
export function startApp() {
  if (started) return;
  started = true;
  void appStore.getState().initApp();
}
