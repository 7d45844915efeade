// A box in the document with a React root for each test of the calling suite: made before
// the test, unmounted and removed after it.

import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach } from 'vitest';

export function renderBox(): { readonly box: HTMLDivElement; readonly root: Root } {
  const at = {} as { box: HTMLDivElement; root: Root };
  beforeEach(() => {
    at.box = document.createElement('div');
    document.body.append(at.box);
    at.root = createRoot(at.box);
  });
  afterEach(() => {
    act(() => at.root.unmount());
    at.box.remove();
  });
  return at;
}
