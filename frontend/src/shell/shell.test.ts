import { describe, expect, it } from 'vitest';
import { providerLabel } from '../settings/providerLabels';
import { FakeHost, storeWith } from '../testing/fakeHost';
import type { WatchlistItem } from '../types';
import { handleGlobalKey, type KeyLike } from './globalKeys';
import { alertBadgeText } from '../ui/alertBadge';
import { paneInstruments } from './paneInstruments';

const input = document.createElement('input');
const editable = document.createElement('div');
editable.setAttribute('contenteditable', 'true');
const key = (k: string, over: Partial<KeyLike> = {}): KeyLike => ({
  key: k,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  target: document.body,
  ...over,
});

function setup() {
  const host = new FakeHost();
  const store = storeWith(host);
  const notes: string[] = [];
  const press = (e: KeyLike, selection = false) => handleGlobalKey(e, store.getState(), { notify: (t) => notes.push(t), hasTextSelection: () => selection });
  return { host, store, notes, press };
}

describe('global keys', () => {
  it.each([
    ['6', key('6'), true, '6'],
    ['0', key('0'), true, '0'],
    ['3', key('3'), false, ''],
    ['6 while typing', key('6', { target: input }), false, ''],
    ['6 with Ctrl', key('6', { ctrlKey: true }), false, ''],
    ['/', key('/'), true, ''],
    ['/ in an editable element', key('/', { target: editable }), false, ''],
    ['Ctrl+K while typing', key('k', { ctrlKey: true, target: input }), true, ''],
    ['Cmd+K', key('K', { metaKey: true }), true, ''],
  ])('%s', (_n, e, opens, text) => {
    const { store, press } = setup();
    press(e);
    expect([store.getState().showSearchModal, store.getState().searchInitialQuery]).toEqual([opens, text]);
  });

  it('a digit opens nothing while another dialog is open', () => {
    const { store, press } = setup();
    store.setState({ editingIndicatorId: 'ind_MA_1' });
    press(key('6'));
    expect(store.getState().showSearchModal).toBe(false);
  });

  it('Escape closes dialogs, then returns the tool to the crosshair, then deselects', () => {
    const { store, press } = setup();
    const id = store.getState().addDrawing('trend_line', [{ time: 1, price: 1 }]);
    store.setState({ showSettingsModal: true, showCompareModal: true, activeTool: 'measure' });
    press(key('Escape'));
    expect(store.getState()).toMatchObject({ showSettingsModal: false, showCompareModal: false, activeTool: 'crosshair', selectedDrawingId: id });
    press(key('Escape'));
    expect(store.getState().selectedDrawingId).toBeNull();
  });

  it('drawing keys act once and never while typing', () => {
    const { host, store, notes, press } = setup();
    const id = store.getState().addDrawing('trend_line', [{ time: 1, price: 1 }]);
    expect(press(key('c', { ctrlKey: true }), true)).toBe(false);
    expect(press(key('c', { ctrlKey: true }))).toBe(true);
    expect(press(key('v', { metaKey: true }))).toBe(true);
    expect(press(key('v', { ctrlKey: true, target: input }))).toBe(false);
    expect(store.getState().drawings).toHaveLength(2);
    expect(notes).toEqual(['已复制画线', '已粘贴画线']);
    press(key('z', { ctrlKey: true }));
    expect(store.getState().drawings.map((d) => d.id)).toEqual([id]);
    press(key('Z', { ctrlKey: true, shiftKey: true }));
    expect(store.getState().drawings).toHaveLength(2);
    store.getState().setSelectedDrawingId(id);
    press(key('Backspace', { target: input }));
    press(key('Delete'));
    expect(host.callsOf('delete_drawing')).toEqual([{ id }]);
  });
});

describe('drawing keys while a dialog is open', () => {
  it.each([
    ['Settings', { showSettingsModal: true }],
    ['the indicator editor', { editingIndicatorId: 'ind_MA_1' }],
  ])('do nothing over %s', (_n, dialog) => {
    const { host, store, notes, press } = setup();
    const id = store.getState().addDrawing('trend_line', [{ time: 1, price: 1 }]);
    store.getState().copyDrawing(id);
    store.getState().setSelectedDrawingId(id);
    store.setState(dialog);
    const keys = [
      key('Backspace'),
      key('Delete'),
      key('z', { ctrlKey: true }),
      key('Z', { ctrlKey: true, shiftKey: true }),
      key('c', { ctrlKey: true }),
      key('v', { metaKey: true }),
    ];
    expect(keys.map((e) => press(e))).toEqual(keys.map(() => false));
    expect(store.getState().drawings.map((d) => d.id)).toEqual([id]);
    expect(store.getState().selectedDrawingId).toBe(id);
    expect(host.callsOf('delete_drawing')).toEqual([]);
    expect(notes).toEqual([]);
  });
});

describe('shell helpers', () => {
  const w = (thscode: string): WatchlistItem => ({ thscode, ticker: thscode, name: `n-${thscode}`, exchange: 'X', asset_type: 'a' });
  const t = (thscode: string) => ({ ...w(thscode), currency: 'CNY' });

  it.each([
    ['the active instrument, then the other watchlist entries', [w('A'), w('B'), w('C'), w('D')], ['B', 'A', 'C', 'D']],
    ['falling back to the previous pane', [w('B'), w('C')], ['B', 'C', 'C', 'C']],
    ['an empty watchlist repeats the active one', [], ['B', 'B', 'B', 'B']],
  ])('pane instruments: %s', (_n, watchlist, codes) => {
    expect(paneInstruments(4, t('B'), watchlist, {}).map((p) => p.symbol.thscode)).toEqual(codes);
  });

  it('a stored pane state wins with its timeframe', () => {
    const panes = paneInstruments(2, t('A'), [w('A'), w('B')], { 1: { symbol: t('Z'), timeframe: '60m', indicators: [] } });
    expect(panes.map((p) => [p.symbol.thscode, p.timeframe])).toEqual([
      ['A', '1d'],
      ['Z', '60m'],
    ]);
  });

  it.each([
    ['yahoo', 'Yahoo 全球'],
    ['yahoo:us', 'Yahoo 全球 (US)'],
    ['sina_cn_minute:cn', '新浪分钟线 (CN)'],
    ['other:hk', 'other:hk'],
    ['mystery', 'mystery'],
  ])('provider label %s', (id, label) => {
    expect(providerLabel(id)).toBe(label);
  });

  it.each([
    [0, null],
    [5, '5'],
    [99, '99'],
    [100, '99+'],
  ])('alert badge for %i enabled alerts', (n, text) => {
    expect(alertBadgeText(n)).toBe(text);
  });
});
