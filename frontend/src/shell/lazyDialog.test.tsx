import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { describe, expect, it } from 'vitest';
import { flush } from '../testing/fakeHost';
import { lazyDialog } from './lazyDialog';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const Hello = ({ who }: { who: string }) => <b>hello {who}</b>;

describe('lazily loaded dialogs', () => {
  it('shows nothing while the module loads, retries after a failed fetch and renders at once when loaded', async () => {
    let fetches = 0;
    const Dialog = lazyDialog<{ who: string }>(() => {
      fetches += 1;
      return fetches === 1 ? Promise.reject(new Error('offline')) : Promise.resolve({ default: Hello });
    });
    const box = document.createElement('div');
    const root = createRoot(box);
    await act(async () => {
      root.render(<Dialog who="a" />);
      await flush();
    });
    expect(box.innerHTML).toBe('');
    act(() => root.render(<></>));
    await act(async () => {
      root.render(<Dialog who="b" />);
      await flush();
    });
    expect(box.textContent).toBe('hello b');
    act(() => root.render(<></>));
    act(() => root.render(<Dialog who="c" />));
    expect(box.textContent).toBe('hello c');
    expect(fetches).toBe(2);
    act(() => root.unmount());
  });
});
