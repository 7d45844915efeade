import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { appStore } from '../store/appStore';
import { defer, FakeHost, flush } from '../testing/fakeHost';
import type { TickerInfo } from '../types';
import SymbolSearchModal from './SymbolSearchModal';
import { bestMatch } from './tickerSearch';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const t = (thscode: string, name: string): TickerInfo => ({
  thscode,
  ticker: thscode.split('.')[0],
  name,
  exchange: 'X',
  asset_type: 'a-share',
  currency: 'CNY',
});
const HITS = [t('6005190.SH', '茅台衍生'), t('600519.SH', '贵州茅台'), t('600518.SH', '康美药业')];

describe('best match', () => {
  it.each([
    ['600519', '600519.SH'],
    [' 600519.sh ', '600519.SH'],
    ['贵州茅台', '600519.SH'],
    ['6005', '6005190.SH'],
  ])('"%s" -> %s', (text, code) => {
    expect(bestMatch(HITS, text)?.thscode).toBe(code);
  });
  it('is nothing without results', () => {
    expect(bestMatch([], 'x')).toBeNull();
  });
});

describe('symbol search keys', () => {
  const saved = { bridge: appStore.deps.bridge, setSymbol: appStore.getState().setSymbol };
  let host: FakeHost;
  let root: Root;
  let box: HTMLDivElement;
  const opened = vi.fn();
  beforeEach(() => {
    host = new FakeHost({ search_tickers: () => HITS });
    appStore.deps.bridge = host.bridge();
    appStore.setState({ showSearchModal: true, searchInitialQuery: '', setSymbol: async (x: TickerInfo) => void opened(x.thscode) });
    opened.mockClear();
    box = document.createElement('div');
    document.body.append(box);
    root = createRoot(box);
    act(() => root.render(<SymbolSearchModal />));
  });
  afterEach(() => {
    act(() => root.unmount());
    box.remove();
    appStore.deps.bridge = saved.bridge;
    appStore.setState({ setSymbol: saved.setSymbol, showSearchModal: false });
  });

  const field = () => box.querySelector<HTMLInputElement>('input[aria-label="搜索标的"]')!;
  const type = (text: string) =>
    act(() => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(field(), text);
      field().dispatchEvent(new Event('input', { bubbles: true }));
    });
  const key = (k: string, init: KeyboardEventInit = {}) =>
    act(async () => {
      field().dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...init }));
      await flush();
    });
  const searches = () => host.callsOf('search_tickers').map((a) => a.query);

  it('ignores keys that belong to an input method composition, also the one that ends it', async () => {
    type('600519');
    await key('Enter', { isComposing: true });
    await key('Enter', { keyCode: 229 } as KeyboardEventInit);
    act(() => void field().dispatchEvent(new CompositionEvent('compositionstart', { bubbles: true })));
    await key('Enter');
    act(() => {
      field().dispatchEvent(new CompositionEvent('compositionend', { bubbles: true }));
      field().dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    });
    await act(flush);
    expect(searches()).toEqual([]);
    expect(opened).not.toHaveBeenCalled();

    await key('Enter');
    expect(searches()).toEqual(['600519']);
    expect(opened.mock.calls).toEqual([['600519.SH']]);
  });

  it('opens the exact match, not the first row, when Enter beats the timer; a second Enter is ignored', async () => {
    const answer = defer<TickerInfo[]>();
    host.on('search_tickers', () => answer.promise);
    type(' 600519 ');
    await key('Enter');
    await key('Enter');
    answer.resolve(HITS);
    await act(flush);
    expect(searches()).toEqual(['600519']);
    expect(opened.mock.calls).toEqual([['600519.SH']]);
    expect(appStore.getState().showSearchModal).toBe(false);
  });

  it('opens nothing when the search finds nothing, and Enter works again afterwards', async () => {
    host.on('search_tickers', () => []);
    type('zzz');
    await key('Enter');
    expect(opened).not.toHaveBeenCalled();
    host.on('search_tickers', () => HITS);
    type('600518');
    await key('Enter');
    expect(opened.mock.calls).toEqual([['600518.SH']]);
  });
});
