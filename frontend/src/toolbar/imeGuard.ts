// Tells whether a key press belongs to an input method's composition. WebKit sends the
// key that ends a composition after "compositionend" with `isComposing` already false, so
// the guard also ignores keys in the same turn right after the composition ended.

import { useMemo } from 'react';

export interface ImeGuard {
  onCompositionStart(): void;
  onCompositionEnd(): void;
  composing(e: { nativeEvent: { isComposing?: boolean; keyCode?: number } }): boolean;
}

export function createImeGuard(): ImeGuard {
  let active = false;
  let justEnded = false;
  return {
    onCompositionStart() {
      active = true;
    },
    onCompositionEnd() {
      active = false;
      justEnded = true;
      setTimeout(() => {
        justEnded = false;
      }, 0);
    },
    composing(e) {
      return active || justEnded || e.nativeEvent.isComposing === true || e.nativeEvent.keyCode === 229;
    },
  };
}

export function useImeGuard(): ImeGuard {
  return useMemo(createImeGuard, []);
}
