// The chart pane in headless Chromium against the fake host, read through the page's
// chart handle (window.__quorvelChart) and looked at in screenshots: what the real back end
// cannot be made to answer (events, long or odd series, failures, bursts, races). The paths
// it can answer are tested on the binary (tests/browser/chart.test.mjs).
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { dailyBars } from './bars.mjs';
import { deferred, OUTPUT, withShell } from './harness.mjs';

const DAY = 86_400;

const answer = (a, candles, source = 'tencent') => ({
  thscode: a.thscode,
  timeframe: a.timeframe,
  adjust: a.adjust,
  source,
  live_merged: false,
  note: null,
  candles,
});

const chart = (page, fn, arg) => page.evaluate(fn, arg);
const store = (page, fn, arg) => page.evaluate(fn, arg);

// Waits until the chart has drawn bars of `contextKey` (and two more frames).
async function drawn(page, minRebuilds = 1) {
  await page.waitForFunction((n) => (window.__quorvelChart?.rebuilds() ?? 0) >= n && window.__quorvelChart.series().length > 0, minRebuilds);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

const range = (page) => chart(page, () => window.__quorvelChart.logicalRange());

describe('chart pane', () => {
  it('holds the points of long indicator series from a little before the view, and all of them once the view goes back', async () => {
    const bars = dailyBars(6000);
    await withShell(
      {
        setup: (h) => {
          h.on('get_candles', (a) => answer(a, bars));
          h.on('compute_indicators', (a) =>
            a.requests.map((r) => ({
              id: r.id,
              kind: r.kind,
              pane: r.pane,
              series: [
                {
                  label: 'RSI',
                  color: '#7e57c2',
                  style: 'line',
                  line_width: 1,
                  data: bars.map((b, i) => ({ time: b.time, value: 50 + Math.sin(i / 9) * 20 })),
                },
              ],
            })),
          );
        },
      },
      async ({ page }) => {
        await store(page, () => window.__quorvelStore.getState().addBuiltInIndicator('RSI'));
        await page.waitForFunction(() => window.__quorvelChart?.series().some((s) => s.role === 'indicator'));
        await drawn(page);
        const info = async () => (await chart(page, () => window.__quorvelChart.series())).filter((s) => s.role !== 'main');
        const indexOf = (time) => bars.findIndex((b) => b.time === time);
        // Bars held before the view's start.
        const before = async () => Math.floor((await range(page)).from) - indexOf((await info())[0].firstTime);
        // Right after the switch: two screens before the view (at least 300 bars), well short
        // of the whole series.
        const width = (await range(page)).to - (await range(page)).from;
        for (const s of await info()) {
          assert.ok(s.points < 1500, `${s.role} holds ${s.points}`);
          assert.equal(s.lastTime, bars.at(-1).time);
        }
        assert.ok((await before()) >= Math.max(300, 2 * width), `${await before()} bars before the view`);
        // Scrolling back towards the window's start widens it, by a wide margin.
        const firstBefore = (await info())[0].firstTime;
        const box = await page.getByTestId('chart-canvas').boundingBox();
        await page.mouse.move(box.x + box.width / 2, box.y + box.height / 3);
        const start = (await range(page)).from;
        for (let i = 0; i < 200 && (await info())[0].firstTime === firstBefore; i++) await page.mouse.wheel(-600, 0);
        const widened = await info();
        assert.ok(widened[0].firstTime < firstBefore, `still from ${widened[0].firstTime}`);
        assert.ok((await range(page)).from < start, 'the view went back');
        assert.ok((await before()) >= 1500, `${await before()} bars before the view after widening`);
        for (const s of widened) assert.equal(s.lastTime, bars.at(-1).time);
        await store(page, () => window.__quorvelStore.getState().requestRange('ALL'));
        await page.waitForFunction(() => window.__quorvelChart.series().every((s) => s.points === 6000));
        assert.deepEqual(
          (await info()).map((s) => s.firstTime),
          [bars[0].time, bars[0].time],
        );
      },
    );
  });

  it('draws two badges on one bar with E on the left, and one per bar and kind', async () => {
    const bars = dailyBars(200);
    const t = bars[190].time;
    await withShell(
      {
        setup: (h) => {
          h.on('get_candles', (a) => answer(a, bars));
          h.on('get_chart_events', () => [
            { time: t, kind: 'D', title: '10派5元', detail: '除权除息日' },
            { time: t + 3600, kind: 'D', title: '重复的分红', detail: '' },
            { time: t, kind: 'E', title: '2024 一季报', detail: '' },
            { time: bars[199].time + 5 * DAY, kind: 'E', title: '未来', detail: '' },
          ]);
        },
      },
      async ({ page }) => {
        await page.waitForFunction(() => window.__quorvelChart?.badges().length === 2);
        await drawn(page);
        const badges = await chart(page, () => window.__quorvelChart.badges());
        assert.deepEqual(
          badges.map((b) => b.kind),
          ['E', 'D'],
        );
        assert.equal(badges[1].x - badges[0].x, 21);
        const box = await page.getByTestId('chart-canvas').boundingBox();
        await page.mouse.move(box.x + badges[1].x, box.y + badges[1].y);
        const card = page.getByTestId('event-card');
        await card.waitFor();
        assert.equal(await card.locator('.event-card-title').textContent(), '10派5元');
        assert.equal(await card.locator('.event-card-detail').textContent(), '除权除息日');
      },
    );
  });

  it('keeps the context menu inside the window near its edges', async () => {
    await withShell({ setup: (h) => h.on('get_candles', (a) => answer(a, dailyBars(200))) }, async ({ page }) => {
      await drawn(page);
      const box = await page.getByTestId('chart-canvas').boundingBox();
      const menu = page.getByTestId('chart-context-menu');
      // Near the right edge, left of the favourites column.
      for (const [x, y] of [
        [box.x + box.width - 110, box.y + 100],
        [box.x + 200, box.y + box.height - 40],
      ]) {
        await page.mouse.click(x, y, { button: 'right' });
        await menu.waitFor();
        const m = await menu.boundingBox();
        assert.ok(m.x >= 8 && m.y >= 8, JSON.stringify(m));
        assert.ok(m.x + m.width <= 1440 - 8 + 0.5 && m.y + m.height <= 900 - 8 + 0.5, JSON.stringify(m));
        assert.ok(m.width >= 248);
        // Shortcut hints in this platform's key names (Ctrl/Alt off Apple keyboards).
        const menuText = await menu.textContent();
        assert.ok(menuText.includes('Alt+R') && menuText.includes('Ctrl+V'), menuText);
        assert.ok(!/[⌘⌥]/.test(menuText), menuText);
        await page.keyboard.press('Escape');
        await menu.waitFor({ state: 'detached' });
      }
      await page.mouse.click(box.x + box.width - 110, box.y + 100, { button: 'right' });
      await page.screenshot({ path: join(OUTPUT, 'chart-context-menu.png') });
      await menu.getByText('对象树').click();
      await menu.waitFor({ state: 'detached' });
      assert.equal(await store(page, () => window.__quorvelStore.getState().rightPanel), 'objects');
    });
  });

  it('writes prices in the instrument own decimals', async () => {
    const eur = dailyBars(200, { base: 1.09, amp: 0.004, decimals: 5 });
    await withShell({ setup: (h) => h.on('get_candles', (a) => answer(a, a.thscode === 'EURUSD.FX' ? eur : dailyBars(200))) }, async ({ page }) => {
      await drawn(page);
      assert.equal(await chart(page, () => window.__quorvelChart.precision()), 2);
      await store(page, () =>
        window.__quorvelStore
          .getState()
          .setSymbol({ thscode: 'EURUSD.FX', ticker: 'EURUSD', name: '欧元美元', exchange: 'FX', asset_type: 'fx', currency: 'USD' }),
      );
      await page.waitForFunction(() => window.__quorvelChart.series()[0]?.precision === 5);
      const close = eur.at(-1).close.toFixed(5);
      await page
        .getByTestId('legend-ohlc')
        .filter({ hasText: `收=${close}` })
        .waitFor();
    });
  });

  it('puts compare lines on the side the price scale is shown', async () => {
    await withShell(
      { setup: (h) => h.on('get_candles', (a) => answer(a, dailyBars(200, { base: a.thscode === '300750.SZ' ? 100 : 50 }))) },
      async ({ page }) => {
        await drawn(page);
        await store(page, async () => {
          const s = window.__quorvelStore.getState();
          s.togglePriceScalePosition();
          await s.addCompareSymbol({ thscode: '600519.SH', ticker: '600519', name: '贵州茅台', exchange: 'SSE', asset_type: 'a-share', currency: 'CNY' });
        });
        await page.waitForFunction(() => window.__quorvelChart.series().some((s) => s.role === 'compare'));
        const series = await chart(page, () => window.__quorvelChart.series());
        assert.deepEqual(
          series.filter((s) => s.role === 'main' || s.role === 'compare').map((s) => [s.role, s.priceScaleId]),
          [
            ['main', 'left'],
            ['compare', 'left'],
          ],
        );
        assert.equal(await chart(page, () => window.__quorvelChart.scaleMode()), 2); // a compare switches to percent
        await page.getByTestId('legend-compare').filter({ hasText: '对比 · 贵州茅台 (600519)' }).waitFor();
      },
    );
  });

  it('rebuilds at most once per frame for a burst of live bars', async () => {
    const bars = dailyBars(300);
    await withShell({ setup: (h) => h.on('get_candles', (a) => answer(a, bars)) }, async ({ page }) => {
      await drawn(page);
      const result = await page.evaluate(async (lastBar) => {
        const c = window.__quorvelChart;
        const live = (i) =>
          window.__quorvelDispatch({
            event: 'live-bar-updated',
            payload: { thscode: '300750.SZ', timeframe: '1d', adjust: 'forward', is_new_bar: false, candle: { ...lastBar, close: lastBar.close + i / 100 } },
          });
        const settle = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        // Ten live bars in one task: one rebuild.
        let before = c.rebuilds();
        for (let i = 1; i <= 10; i++) live(i);
        await settle();
        const oneTask = c.rebuilds() - before;
        // Ten live bars in ten tasks: never more rebuilds than frames went by.
        before = c.rebuilds();
        let frames = 0;
        let counting = true;
        const tick = () => {
          frames++;
          if (counting) requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
        for (let i = 11; i <= 20; i++) {
          await new Promise((r) => setTimeout(r, 0));
          live(i);
        }
        await settle();
        counting = false;
        return { oneTask, tasks: c.rebuilds() - before, frames, lastClose: window.__quorvelStore.getState().candles.at(-1).close };
      }, bars.at(-1));
      assert.equal(result.oneTask, 1, JSON.stringify(result));
      assert.ok(result.tasks >= 1 && result.tasks <= result.frames, JSON.stringify(result));
      assert.ok(Math.abs(result.lastClose - (bars.at(-1).close + 0.2)) < 1e-9, JSON.stringify(result));
      const last = await chart(page, () => window.__quorvelChart.series()[0].lastValue);
      assert.ok(Math.abs(last - (bars.at(-1).close + 0.2)) < 1e-9, `the chart shows ${last}`);
    });
  });

  it('never draws the previous instrument results over the new bars', async () => {
    await withShell(
      {
        setup: (h) => {
          h.on('get_candles', (a) => answer(a, dailyBars(200, { base: a.thscode === '300750.SZ' ? 100 : 20 })));
          h.on('compute_indicators', (a) => {
            if (a.thscode !== '300750.SZ') throw '指标计算失败';
            return a.requests.map((r) => ({
              id: r.id,
              kind: r.kind,
              pane: r.pane,
              series: [{ label: 'MA5', color: '#f59e0b', style: 'line', line_width: 1, data: dailyBars(200).map((b) => ({ time: b.time, value: b.close })) }],
            }));
          });
          h.on('transform_candles', (a) => (a.thscode === '300750.SZ' ? dailyBars(200) : new Promise(() => {})));
        },
      },
      async ({ page }) => {
        await store(page, () => {
          const s = window.__quorvelStore.getState();
          s.setChartStyle('heikin_ashi');
          s.addBuiltInIndicator('MA');
        });
        await page.waitForFunction(() => window.__quorvelChart?.series().some((s) => s.role === 'indicator'));
        await store(page, () =>
          window.__quorvelStore
            .getState()
            .setSymbol({ thscode: '600519.SH', ticker: '600519', name: '贵州茅台', exchange: 'SSE', asset_type: 'a-share', currency: 'CNY' }),
        );
        await page.waitForFunction(() => window.__quorvelStore.getState().candlesContextKey === '600519.SH|1d|forward');
        await drawn(page);
        const series = await chart(page, () => window.__quorvelChart.series());
        assert.deepEqual(
          series.map((s) => s.role),
          ['main', 'volume'],
        );
        // The Heikin-Ashi bars are the new instrument's own (computed here), not the old ones.
        const mainLast = await page.evaluate(() => window.__quorvelChart.series()[0].lastValue);
        assert.ok(mainLast < 40, `the main series ends at ${mainLast}`);
        assert.equal(Object.keys(await store(page, () => window.__quorvelStore.getState().computedIndicators)).length, 1);
      },
    );
  });

  it('keeps the old instrument drawings over its bars while the new bars load', async () => {
    const held = deferred();
    const drawing = (symbol) => ({
      id: `line-${symbol}`,
      symbol,
      layout_id: 'default',
      tool_type: 'horizontal_line',
      points: [{ time: dailyBars(200).at(-50).time, price: 100 }],
      style: { color: '#2962ff', lineWidth: 2, lineStyle: 'solid' },
      locked: false,
      visible: true,
      created_at: 1,
      updated_at: 1,
    });
    await withShell(
      {
        setup: (h) => {
          h.on('get_candles', async (a) => {
            if (a.thscode === '600519.SH') await held.promise;
            return answer(a, dailyBars(200, { base: a.thscode === '600519.SH' ? 20 : 100 }));
          });
          h.on('get_drawings', (a) => [drawing(a.symbol)]);
        },
      },
      async ({ page }) => {
        await page.waitForFunction(() => window.__quorvelChart?.drawings().length === 1);
        assert.deepEqual(await chart(page, () => window.__quorvelChart.drawings()), ['line-300750.SZ']);
        await store(
          page,
          () =>
            void window.__quorvelStore
              .getState()
              .setSymbol({ thscode: '600519.SH', ticker: '600519', name: '贵州茅台', exchange: 'SSE', asset_type: 'a-share', currency: 'CNY' }),
        );
        // The new instrument's drawings are in the store, its bars are not.
        await page.waitForFunction(() => window.__quorvelStore.getState().drawings.some((d) => d.symbol === '600519.SH'));
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        assert.equal(await store(page, () => window.__quorvelStore.getState().loading), true);
        assert.deepEqual(await chart(page, () => window.__quorvelChart.drawings()), ['line-300750.SZ']);
        assert.ok((await chart(page, () => window.__quorvelChart.series()[0].lastValue)) > 80, 'the old bars stay');
        held.resolve();
        await page.waitForFunction(() => window.__quorvelChart.drawings()[0] === 'line-600519.SH');
        assert.ok((await chart(page, () => window.__quorvelChart.series()[0].lastValue)) < 40, 'with the new bars');
      },
    );
  });

  // Two instruments on different days, each with an average on the bars and a MACD with
  // its histogram in a sub-pane, computed from its own bars; `macdOf` picks the MACD
  // series the second one answers with.
  const SECOND = { thscode: '600519.SH', ticker: '600519', name: '贵州茅台', exchange: 'SSE', asset_type: 'a-share', currency: 'CNY' };
  const barsByCode = {
    '300750.SZ': dailyBars(300, { base: 10_000, amp: 500 }),
    '600519.SH': dailyBars(200, { base: 20, last: dailyBars(1)[0].time - 40 * DAY }),
  };
  const indicatorHost = (macdOf) => (h) => {
    h.on('get_candles', (a) => answer(a, barsByCode[a.thscode] ?? barsByCode['300750.SZ']));
    h.on('compute_indicators', (a) => {
      const bars = barsByCode[a.thscode] ?? barsByCode['300750.SZ'];
      const line = (label, color, f) => ({ label, color, style: 'line', line_width: 1, data: bars.slice(5).map((b, i) => ({ time: b.time, value: f(b, i) })) });
      const macd = [
        line('DIF', '#2962ff', (b) => b.close / 100),
        {
          label: 'MACD',
          color: '#26a69a',
          style: 'histogram',
          line_width: 1,
          data: bars.map((b, i) => ({ time: b.time, value: (i % 5) - 2, color: i % 2 ? '#f23645bb' : '#089981bb' })),
        },
      ];
      return a.requests.map((r) => ({
        id: r.id,
        kind: r.kind,
        pane: r.pane,
        series: r.kind === 'MA' ? [line('MA5', '#f59e0b', (b) => b.close + 1)] : a.thscode === SECOND.thscode ? macdOf(macd) : macd,
      }));
    });
  };
  const withIndicators = async (page) => {
    await store(page, () => {
      const s = window.__quorvelStore.getState();
      s.addBuiltInIndicator('MA');
      s.addBuiltInIndicator('MACD');
    });
    await page.waitForFunction(() => window.__quorvelChart?.series().filter((s) => s.role === 'indicator').length === 3);
    await drawn(page);
  };
  const switchTo = async (page, ticker) => {
    const before = await chart(page, () => ({ rebuilds: window.__quorvelChart.rebuilds(), refills: window.__quorvelChart.refills() }));
    await store(page, (t) => window.__quorvelStore.getState().setSymbol(t), ticker);
    await page.waitForFunction((code) => {
      const s = window.__quorvelStore.getState();
      return s.candlesContextKey.startsWith(`${code}|`) && s.computedIndicatorsContext === s.candlesContextKey;
    }, ticker.thscode);
    await drawn(page, before.rebuilds + 1);
    const after = await chart(page, () => ({
      refills: window.__quorvelChart.refills(),
      series: window.__quorvelChart.series(),
      keys: window.__quorvelChart.paneLayout().map((p) => p.key),
    }));
    return { ...after, refilled: after.refills - before.refills };
  };
  // What each series must hold for these bars: [role, kind, pane, points, first time, last time, last value].
  const expected = (bars, withHistogram = true) => [
    ['main', 'Candlestick', 0, bars.length, bars[0].time, bars.at(-1).time, bars.at(-1).close],
    ['volume', 'Histogram', 0, bars.length, bars[0].time, bars.at(-1).time, bars.at(-1).volume],
    ['indicator', 'Line', 0, bars.length - 5, bars[5].time, bars.at(-1).time, bars.at(-1).close + 1],
    ['indicator', 'Line', 1, bars.length - 5, bars[5].time, bars.at(-1).time, bars.at(-1).close / 100],
    ...(withHistogram ? [['indicator', 'Histogram', 1, bars.length, bars[0].time, bars.at(-1).time, ((bars.length - 1) % 5) - 2]] : []),
  ];
  const held = (series) => series.map((s) => [s.role, s.kind, s.pane, s.points, s.firstTime, s.lastTime, s.lastValue]);

  it('keeps the series across a switch to an instrument with the same ones, holding the new bars only', async () => {
    await withShell({ setup: indicatorHost((macd) => macd) }, async ({ page }) => {
      await withIndicators(page);
      const first = ['300750.SZ', '300750', '宁德时代', 'SZSE'];
      const back = { thscode: first[0], ticker: first[1], name: first[2], exchange: first[3], asset_type: 'a-share', currency: 'CNY' };
      // Following the last bar, 146 bars wide, 7 empty slots on the right (the price axis
      // narrows with the second instrument's prices and widens again on the way back).
      for (const [ticker, bars, view] of [
        [SECOND, barsByCode[SECOND.thscode], { from: 60, to: 206 }],
        [back, barsByCode[back.thscode], { from: 160, to: 306 }],
      ]) {
        const r = await switchTo(page, ticker);
        await page.evaluate(() => new Promise((done) => setTimeout(() => requestAnimationFrame(() => requestAnimationFrame(done)), 100)));
        assert.deepEqual(await range(page), view, `${ticker.thscode}: the view`);
        assert.equal(r.refilled, 1, `${ticker.thscode}: the series were built anew`);
        assert.deepEqual(held(r.series), expected(bars), ticker.thscode);
        assert.deepEqual(r.keys, ['main', r.keys[1]]);
        assert.match(r.keys[1], /^ind:ind_MACD_/);
      }
    });
  });

  it('builds the series anew when the new instrument brings other ones', async () => {
    const cases = [
      // [case, the second instrument's MACD series, its series on the chart, pane keys, DIF's colour]
      ['one series fewer', (macd) => macd.slice(0, 1), (bars) => expected(bars, false), 2, '#2962ff'],
      ['a colour changed', (macd) => [{ ...macd[0], color: '#7e57c2' }, macd[1]], (bars) => expected(bars), 2, '#7e57c2'],
      ['no MACD values', () => [], (bars) => expected(bars).slice(0, 3), 1, undefined],
    ];
    for (const [name, macdOf, shown, panes, difColor] of cases) {
      await withShell({ setup: indicatorHost(macdOf) }, async ({ page }) => {
        await withIndicators(page);
        const r = await switchTo(page, SECOND);
        assert.equal(r.refilled, 0, name);
        assert.deepEqual(held(r.series), shown(barsByCode[SECOND.thscode]), name);
        assert.equal(r.keys.length, panes, name);
        assert.equal(r.series[3]?.color, difColor, name);
      });
    }
  });

  it('draws the new instrument in the same frame its bars arrive', async () => {
    await withShell({ setup: (h) => h.on('get_candles', (a) => answer(a, dailyBars(200))) }, async ({ page }) => {
      await drawn(page);
      const result = await page.evaluate(
        async (bars) => {
          // Every answer of the switch is at hand, so the whole switch runs in this task.
          const b = window.__quorvelStore.deps.bridge;
          b.getCandles = async (ctx) => ({ ...ctx, source: 'tencent', live_merged: false, note: null, candles: bars });
          b.getChartEvents = async () => [];
          b.getDrawings = async () => [];
          b.getSymbolNote = async () => null;
          b.pollSnapshotsNow = async () => [];
          let frames = 0;
          requestAnimationFrame(() => frames++);
          const before = window.__quorvelChart.rebuilds();
          await window.__quorvelStore
            .getState()
            .setSymbol({ thscode: '600519.SH', ticker: '600519', name: '贵州茅台', exchange: 'SSE', asset_type: 'a-share', currency: 'CNY' });
          return { frames, rebuilds: window.__quorvelChart.rebuilds() - before, context: window.__quorvelStore.getState().candlesContextKey };
        },
        dailyBars(200, { base: 20 }),
      );
      assert.deepEqual(result, { frames: 0, rebuilds: 1, context: '600519.SH|1d|forward' });
    });
  });

  it('keeps every pane on the chosen scaling across rebuilds', async () => {
    const bars = dailyBars(300);
    const cases = [
      // [scaling chosen, then, automatic scaling of each pane after]
      ['automatic', 'live', [true, true, true]],
      ['automatic off', 'live', [false, false, false]],
      ['automatic off', 'switch', [false, false, false]],
      ['locked to the bar ratio', 'live', [false, false, false]],
      ['locked to the bar ratio', 'drop MACD', [false, false]],
    ];
    for (const [scaling, then, expected] of cases) {
      await withShell(
        {
          setup: (h) => {
            h.on('get_candles', (a) => answer(a, bars));
            h.on('compute_indicators', (a) =>
              a.requests.map((r) => ({
                id: r.id,
                kind: r.kind,
                pane: r.pane,
                series: [
                  {
                    label: r.kind,
                    color: '#7e57c2',
                    style: 'line',
                    line_width: 1,
                    data: bars.map((b, i) => ({ time: b.time, value: 50 + Math.sin(i / 7) * 20 })),
                  },
                ],
              })),
            );
          },
        },
        async ({ page }) => {
          await store(
            page,
            (scaling) => {
              const s = window.__quorvelStore.getState();
              s.addBuiltInIndicator('MACD');
              s.addBuiltInIndicator('RSI');
              if (scaling === 'automatic off') s.toggleAutoScale();
              if (scaling === 'locked to the bar ratio') s.toggleLockPriceToBarRatio();
            },
            scaling,
          );
          await page.waitForFunction(() => window.__quorvelChart?.paneLayout().length === 3);
          await drawn(page);
          const rebuilds = await chart(page, () => window.__quorvelChart.rebuilds());
          await page.evaluate(
            async ({ then, last }) => {
              const s = window.__quorvelStore.getState();
              if (then === 'live') {
                window.__quorvelDispatch({
                  event: 'live-bar-updated',
                  payload: { thscode: '300750.SZ', timeframe: '1d', adjust: 'forward', is_new_bar: false, candle: { ...last, close: last.close + 0.01 } },
                });
              } else if (then === 'switch') {
                await s.setSymbol({ thscode: '600519.SH', ticker: '600519', name: '贵州茅台', exchange: 'SSE', asset_type: 'a-share', currency: 'CNY' });
              } else {
                s.toggleIndicator(s.indicators.find((i) => i.kind === 'MACD').id);
              }
            },
            { then, last: bars.at(-1) },
          );
          await drawn(page, rebuilds + 1);
          const after = await chart(page, () => window.__quorvelChart.paneLayout());
          assert.deepEqual(
            after.map((p) => p.autoScale),
            expected,
            `${scaling}, then ${then}: ${JSON.stringify(after)}`,
          );
        },
      );
    }
  });

  it('shows error texts as text', async () => {
    await withShell(
      {
        setup: (h) =>
          h.on('get_candles', () => {
            throw '<img src=x onerror="window.__hit=1">行情获取失败';
          }),
      },
      async ({ page }) => {
        const banner = page.getByTestId('chart-error');
        await banner.waitFor();
        assert.equal(await banner.textContent(), '<img src=x onerror="window.__hit=1">行情获取失败');
        assert.equal(await page.locator('[data-testid="chart-pane"] img').count(), 0);
        assert.equal(await page.evaluate(() => window.__hit), undefined);
      },
    );
  });
});

describe('chart screens', () => {
  const setup = (h) => {
    const bars = dailyBars(400);
    h.on('get_candles', (a) => answer(a, bars, 'demo'));
    h.on('get_chart_events', () => [
      { time: bars[380].time, kind: 'E', title: '年报', detail: '' },
      { time: bars[380].time, kind: 'D', title: '分红', detail: '' },
    ]);
    h.on('get_alerts', () => [
      {
        id: 'a1',
        symbol: '300750.SZ',
        name: '宁德时代',
        condition: 'price_above',
        threshold: 104,
        note: '突破前高',
        enabled: true,
        triggered_at: null,
        created_at: 1,
      },
    ]);
    h.on('compute_indicators', (a) =>
      a.requests.map((r) => ({
        id: r.id,
        kind: r.kind,
        pane: r.pane,
        series:
          r.kind === 'MACD'
            ? [
                {
                  label: 'MACD',
                  color: '#089981',
                  style: 'histogram',
                  line_width: 1,
                  data: bars.map((b, i) => ({ time: b.time, value: Math.sin(i / 8), color: Math.sin(i / 8) >= 0 ? '#089981' : '#f23645' })),
                },
              ]
            : [{ label: 'MA20', color: '#f59e0b', style: 'line', line_width: 1, data: bars.map((b) => ({ time: b.time, value: b.close + 1 })) }],
      })),
    );
  };
  const dress = (page) =>
    store(page, () => {
      const s = window.__quorvelStore.getState();
      s.addBuiltInIndicator('MA');
      s.addBuiltInIndicator('MACD');
      s.addBuiltInIndicator('VRVP');
    });

  for (const theme of ['light', 'dark']) {
    it(`looks right in the ${theme} theme`, async () => {
      await withShell({ setup }, async ({ page }) => {
        if (theme === 'dark') await store(page, () => window.__quorvelStore.getState().setTheme('dark'));
        await dress(page);
        await page.waitForFunction(() => window.__quorvelChart?.paneLayout().length === 2);
        await drawn(page);
        await page.getByTestId('source-badge').filter({ hasText: '演示行情 · 网络异常' }).waitFor();
        await page.waitForTimeout(150);
        await page.screenshot({ path: join(OUTPUT, `chart-${theme}.png`) });
        await page.getByTestId('price-scale-button').click();
        await page.getByTestId('price-scale-menu').waitFor();
        const scaleText = await page.getByTestId('price-scale-menu').textContent();
        assert.ok(scaleText.includes('Alt+P') && !/[⌘⌥]/.test(scaleText), scaleText);
        await page.screenshot({ path: join(OUTPUT, `chart-${theme}-scale-menu.png`) });
      });
    });
  }

  it('looks right in the narrow layout', async () => {
    await withShell({ width: 767, height: 900, setup }, async ({ page }) => {
      await dress(page);
      await page.waitForFunction(() => window.__quorvelChart?.paneLayout().length === 2);
      await drawn(page);
      await page.waitForTimeout(150);
      await page.screenshot({ path: join(OUTPUT, 'chart-narrow.png') });
    });
  });
});
