import type { AppStore } from './appStore';

// Whether one of the page's dialogs is open; page keys leave them alone.
export function anyDialogOpen(s: AppStore): boolean {
  return (
    s.showSearchModal ||
    s.showSettingsModal ||
    s.showIndicatorsModal ||
    s.showCompareModal ||
    s.editingIndicatorId !== null ||
    s.editingPineOverlayId !== null ||
    s.textModalId !== null
  );
}
