import { useEffect } from 'react';
import { appStore } from '../store/appStore';
import { showActionToast } from '../ui/actionToast';
import { handleGlobalKey } from './globalKeys';

const env = {
  notify: showActionToast,
  hasTextSelection: () => (window.getSelection()?.toString() ?? '') !== '',
};

export function useGlobalKeys(): void {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.defaultPrevented || e.isComposing) return;
      if (handleGlobalKey(e, appStore.getState(), env)) e.preventDefault();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}
