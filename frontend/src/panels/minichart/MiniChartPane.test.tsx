import { TickMarkType, type ChartOptions, type DeepPartial, type Time } from 'lightweight-charts';
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { appStore } from '../../store/appStore';
import { bars, candlesAnswer, FakeHost, flush } from '../../testing/fakeHost';
import { MiniChartPane } from './MiniChartPane';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// The chart library draws on a canvas jsdom lacks: a stand-in records what the pane hands it.
const made: { options: ChartOptions; data: { time: Time }[][] }[] = [];
vi.mock('lightweight-charts', async (original) => {
  const lib = await original<typeof import('lightweight-charts')>();
  return {
    ...lib,
    createChart: (_el: HTMLElement, options: DeepPartial<ChartOptions>) => {
      const chart = { options: options as ChartOptions, data: [] as { time: Time }[][] };
      made.push(chart);
      return {
        addSeries: () => ({ setData: (d: { time: Time }[]) => chart.data.push(d) }),
        timeScale: () => ({ setVisibleLogicalRange() {}, fitContent() {} }),
        remove() {},
      };
    },
  };
});

const realBridge = appStore.deps.bridge;
afterEach(() => {
  appStore.deps.bridge = realBridge;
  made.length = 0;
});

// Midnight in China: the previous day in UTC.
const CHINA_MIDNIGHT_JAN_2 = Date.UTC(2024, 0, 1, 16) / 1000;

describe('mini chart', () => {
  it('labels its axis and crosshair with China dates', async () => {
    appStore.deps.bridge = new FakeHost({ get_candles: (a) => candlesAnswer(a, bars(3, CHINA_MIDNIGHT_JAN_2)) }).bridge();
    const box = document.createElement('div');
    const root = createRoot(box);
    const item = { thscode: '600519.SH', ticker: '600519', name: '贵州茅台', exchange: 'SSE', asset_type: 'a-share', sort_order: 0, added_at: 0 };
    await act(async () => {
      root.render(<MiniChartPane item={item as never} onSelect={() => {}} />);
      await flush();
    });
    const chart = made.at(-1)!;
    const first = chart.data[0][0].time;
    // The library reads a time as UTC; without its own formatter it labels UTC days.
    const tick = chart.options.timeScale.tickMarkFormatter?.(first, TickMarkType.DayOfMonth, 'zh-CN') ?? String(new Date(Number(first) * 1000).getUTCDate());
    expect(tick).toBe('2');
    expect(chart.options.localization.timeFormatter?.(first)).toBe('周二 2024-01-02');
    expect(box.querySelector('[data-testid="chart-watermark"]')?.getAttribute('height')).toBe('16');
    act(() => root.unmount());
  });
});
