import { describe, expect, it } from 'vitest';
import { handleGlobalKey, type KeyLike } from './globalKeys';
import { FakeHost, bars, storeWith } from '../testing/fakeHost';

const alt = (code: string, over: Partial<KeyLike> = {}): KeyLike => ({
  key: '®', // what Alt+R types on some layouts: the physical key decides
  code,
  ctrlKey: false,
  metaKey: false,
  altKey: true,
  shiftKey: false,
  target: document.body,
  ...over,
});

function setup(candles = bars(10)) {
  const host = new FakeHost();
  const store = storeWith(host, { now: () => 1_700_000_000_000 });
  store.setState({ candles, candlesContextKey: '300750.SZ|1d|forward' });
  const notes: string[] = [];
  const press = (e: KeyLike) => handleGlobalKey(e, store.getState(), { notify: (t) => notes.push(t), hasTextSelection: () => false });
  return { host, store, notes, press };
}

describe('chart shortcuts', () => {
  it('Alt+P and Alt+L switch the scale mode there and back, with their toasts', () => {
    const { store, notes, press } = setup();
    expect(press(alt('KeyP'))).toBe(true);
    expect(store.getState().priceScaleMode).toBe('percent');
    press(alt('KeyL'));
    expect(store.getState().priceScaleMode).toBe('log');
    press(alt('KeyL'));
    press(alt('KeyP'));
    press(alt('KeyP'));
    expect(store.getState().priceScaleMode).toBe('normal');
    expect(notes).toEqual(['已切换为百分比坐标', '已切换为对数坐标', '已切换为常规坐标', '已切换为百分比坐标', '已切换为常规坐标']);
  });

  it('Alt+I inverts the scale and Alt+R asks the chart to reset its view', () => {
    const { store, notes, press } = setup();
    press(alt('KeyI'));
    press(alt('KeyI'));
    expect(store.getState().invertScale).toBe(false);
    expect(notes).toEqual(['已翻转价格坐标', '已取消翻转价格坐标']);
    press(alt('KeyR'));
    expect(store.getState().resetViewNonce).toBe(1);
  });

  it.each([
    ['with Ctrl', alt('KeyP', { ctrlKey: true })],
    ['with Cmd', alt('KeyP', { metaKey: true })],
    ['in a text field', alt('KeyP', { target: document.createElement('input') })],
    ['without Alt', alt('KeyP', { altKey: false, key: 'p' })],
  ])('does nothing %s', (_name, e) => {
    const { store, press } = setup();
    press(e);
    expect(store.getState().priceScaleMode).toBe('normal');
  });

  it('Alt+A sets an alert at the last close without a hovered bar, as a rise', () => {
    const { host, store, notes, press } = setup();
    expect(press(alt('KeyA'))).toBe(true);
    const [a] = store.getState().alerts;
    expect(a).toMatchObject({ symbol: '300750.SZ', name: '宁德时代', condition: 'price_above', threshold: 19, note: '快捷键快速警报' });
    expect(store.getState().rightPanel).toBe('alerts');
    expect(notes).toEqual(['已添加警报：300750 19.00']);
    expect(host.callsOf('upsert_alert')).toHaveLength(1);
  });

  it('Alt+A at a hovered bar below the last close waits for a fall, in the instrument decimals', () => {
    const fx = bars(10).map((c, i) => ({ ...c, open: 1.09 + i / 1e4, high: 1.0925 + i / 1e4, low: 1.0888 + i / 1e4, close: 1.09123 + i / 1e4 }));
    const { store, notes, press } = setup(fx);
    store.setState({
      activeSymbol: { thscode: 'EURUSD.FX', ticker: 'EURUSD', name: '欧元美元', exchange: 'FX', asset_type: 'forex', currency: 'USD' },
      candlesContextKey: 'EURUSD.FX|1d|forward',
    });
    store.getState().setHoveredBar({ ...fx[2], change: 0, changePct: 0 });
    press(alt('KeyA'));
    expect(store.getState().alerts[0]).toMatchObject({ condition: 'price_below', threshold: 1.09143 });
    expect(notes).toEqual(['已添加警报：EURUSD 1.09143']);
    // An A-share's alert keeps its tick of 0.01, whatever the bars carry.
    store.setState({
      activeSymbol: { thscode: '300750.SZ', ticker: '300750', name: '宁德时代', exchange: 'SZ', asset_type: 'a-share', currency: 'CNY' },
      alerts: [],
    });
    press(alt('KeyA'));
    expect(notes[1]).toBe('已添加警报：300750 1.09');
  });

  it('Alt+A without bars does nothing', () => {
    const { store, press } = setup([]);
    expect(press(alt('KeyA'))).toBe(false);
    expect(store.getState().alerts).toEqual([]);
  });
});
