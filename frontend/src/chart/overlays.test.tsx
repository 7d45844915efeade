import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { appStore } from '../store/appStore';
import { bars, FakeHost } from '../testing/fakeHost';
import { ChartContextMenu, placeMenu } from './ChartContextMenu';
import { ChartLegend } from './ChartLegend';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let box: HTMLDivElement;
let host: FakeHost;
const initial = appStore.getState();
const realBridge = appStore.deps.bridge;

beforeEach(() => {
  host = new FakeHost();
  appStore.deps.bridge = host.bridge();
  box = document.createElement('div');
  document.body.append(box);
  root = createRoot(box);
});
afterEach(() => {
  act(() => root.unmount());
  box.remove();
  appStore.setState(initial, true);
  appStore.deps.bridge = realBridge;
});

const text = (sel: string) => box.querySelector(sel)?.textContent ?? null;
const button = (title: string) => box.querySelector<HTMLButtonElement>(`button[title="${title}"]`)!;

describe('legend', () => {
  const candles = bars(3);
  const show = (paneTops: Record<string, number> = {}, precision = 2) =>
    act(() => root.render(<ChartLegend candles={candles} paneTops={paneTops} precision={precision} />));

  it('shows the last bar with its change, or the hovered bar', () => {
    show();
    expect(text('[data-testid="legend-ohlc"]')).toBe('开=12.00高=13.00低=11.00收=12.00+1.00 (+9.09%)');
    act(() => appStore.getState().setHoveredBar({ ...candles[0], close: 9.5, change: -0.5, changePct: -5 }));
    expect(text('[data-testid="legend-change"]')).toBe('-0.50 (-5.00%)');
    expect(text('[data-testid="legend-volume"]')).toBe('1000');
  });

  it('says neither demo nor a source before the first answer', () => {
    show();
    const badge = box.querySelector('[data-testid="source-badge"]')!;
    expect([badge.textContent, badge.classList.contains('demo'), badge.classList.contains('pending')]).toEqual(['行情加载中', false, true]);
  });

  it('marks demo data amber and shows the data note only for real sources', () => {
    appStore.setState({ dataSource: 'demo', dataNote: '网络不可用' });
    show();
    const badge = box.querySelector('[data-testid="source-badge"]')!;
    expect([badge.textContent, badge.classList.contains('demo')]).toEqual(['演示行情 · 网络异常', true]);
    expect(box.querySelector('[data-testid="legend-note"]')).toBeNull();
    act(() => appStore.setState({ dataSource: 'cache', dataSourceLiveMerged: true }));
    expect([badge.textContent, badge.classList.contains('demo')]).toEqual(['缓存 · 含实时', false]);
    expect(text('[data-testid="legend-note"]')).toBe('网络不可用');
    act(() => (badge as HTMLButtonElement).click());
    expect(appStore.getState().showSettingsModal).toBe(true);
  });

  it('renders names as text and places sub-pane rows at the top of their pane', () => {
    appStore.setState({
      indicators: [
        { id: 'ind_MA_1', kind: 'MA', name: '<img src=x onerror=alert(1)>MA', pane: 'main', visible: true, params: { p1: 5, p2: 10 } },
        { id: 'ind_MACD_1', kind: 'MACD', name: 'MACD', pane: 'sub', visible: false, params: { fast: 12 } },
      ],
    });
    show({ 'ind:ind_MACD_1': 300 });
    const rows = [...box.querySelectorAll('[data-testid="legend-indicator"]')];
    expect(rows.map((r) => r.querySelector('.legend-name')!.textContent)).toEqual(['<img src=x onerror=alert(1)>MA', 'MACD']);
    expect(box.querySelector('img')).toBeNull();
    expect((rows[1].parentElement as HTMLElement).style.top).toBe('304px');
    expect(rows[1].classList.contains('legend-hidden')).toBe(true);
  });

  it('calls the store from its buttons', () => {
    appStore.setState({
      indicators: [{ id: 'ind_RSI_1', kind: 'RSI', name: 'RSI', pane: 'main', visible: true, params: { period: 14 } }],
      compareSeries: [{ thscode: '600519.SH', ticker: '600519', name: '贵州茅台', color: '#f59e0b', visible: true, candles }],
    });
    show();
    act(() => button('原始码（在 Pine 编辑器中修改）').click());
    const draft = appStore.getState().pineEditorDraft!;
    expect([draft.id, draft.name, appStore.getState().showPineDrawer]).toEqual([null, 'RSI (自定义)', true]);
    expect(draft.code).toContain('RSI');
    act(() => button('设置指标参数').click());
    expect(appStore.getState().editingIndicatorId).toBe('ind_RSI_1');
    act(() => button('隐藏对比曲线').click());
    expect(appStore.getState().compareSeries[0].visible).toBe(false);
    act(() => button('移除对比品种').click());
    expect(appStore.getState().compareSeries).toEqual([]);
    act(() => button('隐藏成交量').click());
    expect(appStore.getState().showVolume).toBe(false);
  });
});

describe('context menu', () => {
  it.each([
    ['inside', { x: 100, y: 100 }, { left: 100, top: 100, submenuLeft: false }],
    ['near the right edge', { x: 1400, y: 100 }, { left: 1440 - 8 - 250, top: 100, submenuLeft: true }],
    ['near the bottom', { x: 100, y: 880 }, { left: 100, top: 900 - 8 - 500, submenuLeft: false }],
    ['with the submenu past the edge', { x: 1000, y: 5 }, { left: 1000, top: 8, submenuLeft: true }],
  ])('placed %s', (_name, click, expected) => {
    expect(placeMenu(click, { width: 250, height: 500 }, { width: 1440, height: 900 })).toEqual(expected);
  });

  it('adds an alert at the clicked price and sets the position cost', () => {
    appStore.setState({ candles: bars(5), alerts: [] });
    let toast = '';
    const menu = { clientX: 10, clientY: 10, price: 1.092346, time: 0, hitDrawingId: null };
    const render = () =>
      act(() =>
        root.render(
          <ChartContextMenu
            menu={menu}
            lockCrosshair={false}
            lastClose={1.1}
            precision={5}
            onClose={() => {}}
            onResetView={() => {}}
            onToggleLockCrosshair={() => {}}
            onNotify={(t) => (toast = t)}
          />,
        ),
      );
    render();
    const item = (label: string) => [...box.querySelectorAll<HTMLButtonElement>('.menu-item')].find((b) => b.textContent?.includes(label))!;
    act(() => item('上添加警报').click());
    expect(appStore.getState().alerts[0]).toMatchObject({ condition: 'price_below', threshold: 1.09235, note: '跌破右键设定价' });
    expect(toast).toBe('已添加警报：300750 ≤ 1.09235');
    expect(appStore.getState().rightPanel).toBe('alerts');
    act(() => item('设为持仓成本价').click());
    expect(appStore.getState().positions['300750.SZ']).toMatchObject({ cost_price: 1.09235, quantity: 0 });
    render();
    expect(item('清除当前标的持仓成本')).toBeTruthy();
    expect(item('粘贴').disabled).toBe(true);
  });
});
