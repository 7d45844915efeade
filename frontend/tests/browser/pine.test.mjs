import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { bars } from './fakeHost.mjs';
import { OUTPUT, until, withShell } from './harness.mjs';
import { expectNoNetwork } from './pineProbe.mjs';

const MA2 = `//@version=5
strategy("双均线策略", shorttitle="MA2", overlay=true, initial_capital=100000, default_qty_value=100)
fastLen = input.int(5, "快线周期", minval=1)
slowLen = input.int(20, "慢线周期", minval=1)
fastMA = ta.sma(close, fastLen)
slowMA = ta.sma(close, slowLen)
plot(fastMA, "快线", color=color.orange)
plot(slowMA, "慢线", color=color.blue)
if ta.crossover(fastMA, slowMA)
    strategy.entry("多", strategy.long)
if ta.crossunder(fastMA, slowMA)
    strategy.close("多")
`;
const RSI = `//@version=5
indicator("RSI 动量", shorttitle="RSI", overlay=false)
plot(ta.rsi(close, 14), "RSI")
hline(70, "超买")
`;
const LOOP = `//@version=5
indicator("loop")
x = 0
while true
    x += 1
plot(x)
`;
const KIT = `//@version=5
indicator("图形综合", shorttitle="Kit", overlay=true)
p1 = plot(high, "上")
p2 = plot(low, "下")
fill(p1, p2, color=color.new(color.blue, 85))
var t = table.new(position.top_right, 2, 2)
if barstate.islast
    label.new(bar_index, high, "<img src=x onerror=alert(1)>")
    box.new(bar_index - 5, high, bar_index, low, bgcolor=color.new(color.orange, 80))
    table.cell(t, 0, 0, "合并")
    table.merge_cells(t, 0, 0, 1, 0)
    table.cell(t, 0, 1, "<b>x</b>", tooltip="提示")
`;
const mountAndWait = (store, code, inputs = {}) =>
  store(
    async ({ code, inputs }) => {
      const s = window.__quorvelStore.getState();
      const id = s.mountPineScript('测试', code, null, inputs);
      await window.__quorvelStore.getState().pineRunSettled(id);
      const o = window.__quorvelStore.getState().mountedScripts.find((x) => x.id === id);
      return JSON.parse(JSON.stringify(o));
    },
    { code, inputs },
  );

describe('pine', () => {
  it('runs a two-average strategy from the editor and opens it with its trades', async () => {
    await withShell({}, async ({ page, store }) => {
      await page.locator('[data-testid="chart"][data-bars="120"]').waitFor();
      await store(() => window.__quorvelStore.getState().setShowPineDrawer(true));
      const drawer = page.getByTestId('pine-drawer');
      await drawer.waitFor();
      await drawer.getByTestId('pine-code').fill(MA2);
      await drawer.getByRole('button', { name: '添加到图表' }).click();
      // A strategy's first run opens the strategy tester, which takes the drawer's place.
      await drawer.waitFor({ state: 'detached', timeout: 20000 });
      const state = await store(() => {
        const s = window.__quorvelStore.getState();
        const o = s.mountedScripts[0];
        return {
          trades: o.strategy?.trades.length ?? 0,
          closed: o.strategy?.totalClosedTrades,
          tester: s.showStrategyTester,
          plots: o.plots.map((p) => p.pane),
          markers: o.markers.length,
        };
      });
      assert.ok(state.trades >= 4, `trades: ${state.trades}`);
      assert.equal(state.markers, state.trades);
      assert.deepEqual(state.plots, ['main', 'main']);
      assert.equal(state.tester, true);
      // The worker is its own file; the engine is not in the page's main script.
      const scripts = await page.evaluate(() => performance.getEntriesByType('resource').map((e) => new URL(e.name).pathname));
      assert.ok(scripts.includes('/assets/pine.worker.js'));
      await store(() => window.__quorvelStore.getState().setShowPineDrawer(true));
      await drawer.getByTestId('pine-code').fill(MA2.replace('strategy.entry("多", strategy.long)', 'strategy.entry("多", strategy.long'));
      await drawer.getByRole('button', { name: '添加到图表' }).click();
      await until('the failed run', async () => (await drawer.getByTestId('pine-status').textContent()).startsWith('执行出错'), 20000);
      await page.screenshot({ path: join(OUTPUT, 'pine-drawer-error.png') });
    });
  });

  it('shows the editor and the inputs dialog in both themes and the narrow layout', async () => {
    for (const [theme, width] of [
      ['light', 1440],
      ['dark', 1440],
      ['light', 700],
    ]) {
      await withShell({ width, height: 900 }, async ({ page, store }) => {
        await store((t) => window.__quorvelStore.getState().setTheme(t), theme);
        await page.locator('[data-testid="chart"][data-bars="120"]').waitFor();
        const o = await mountAndWait(store, MA2);
        assert.equal(o.error, null);
        await store(() => {
          const s = window.__quorvelStore.getState();
          s.openPineSourceInEditor({ id: null, name: '双均线策略', code: s.mountedScripts[0].code });
        });
        await page.getByTestId('pine-drawer').waitFor();
        await page.screenshot({ path: join(OUTPUT, `pine-drawer-${theme}-${width}.png`) });
        await store((id) => window.__quorvelStore.getState().setEditingPineOverlayId(id), o.id);
        const dialog = page.getByTestId('pine-inputs');
        await dialog.waitFor();
        assert.equal(await dialog.locator('input[type="number"]').first().inputValue(), '5');
        await page.screenshot({ path: join(OUTPUT, `pine-inputs-${theme}-${width}.png`) });
        await dialog.getByRole('button', { name: '属性' }).click();
        await page.screenshot({ path: join(OUTPUT, `pine-properties-${theme}-${width}.png`) });
        await dialog.getByRole('button', { name: '确认' }).click();
        await dialog.waitFor({ state: 'detached' });
      });
    }
  });

  it('puts an RSI script in one sub-pane; a loop fails with the loop error and the next run works', async () => {
    await withShell({}, async ({ page, store }) => {
      await page.locator('[data-testid="chart"][data-bars="120"]').waitFor();
      const rsi = await mountAndWait(store, RSI);
      assert.equal(rsi.overlay, false);
      assert.deepEqual(
        rsi.plots.map((p) => [p.title, p.pane]),
        [
          ['RSI', 'sub'],
          ['超买', 'sub'],
        ],
      );
      const loop = await mountAndWait(store, LOOP);
      assert.match(loop.error, /Loop exceeded maximum iterations/);
      const again = await mountAndWait(store, RSI);
      assert.equal(again.error, null);
      assert.equal(again.plots.length, 2);
    });
  });

  it('yields fills, labels, boxes and a merged table, their texts as plain text', async () => {
    await withShell({}, async ({ page, store }) => {
      await page.locator('[data-testid="chart"][data-bars="120"]').waitFor();
      const o = await mountAndWait(store, KIT);
      assert.equal(o.error, null);
      assert.equal(o.fills.length, 1);
      assert.equal(o.labels[0].text, '<img src=x onerror=alert(1)>');
      assert.equal(o.boxes.length, 1);
      assert.deepEqual(o.tables[0].cells[0][0]._merge_parent, { row: 0, col: 0, rowspan: 1, colspan: 2 });
      assert.equal(o.tables[0].cells[0][1]._merged, true);
    });
  });

  it('gives a script no way to the network, and the page logs no request', async () => {
    await withShell({}, async ({ page, store }) => {
      // Requests the browser refuses by policy still show as (failed) requests.
      await page.unroute('**/*');
      await page.locator('[data-testid="chart"][data-bars="120"]').waitFor();
      await expectNoNetwork(page, new URL(page.url()).origin, (code) => mountAndWait(store, code));
    });
  });

  it('cuts requested series at the replay point and dates A-shares in Asia/Shanghai', async () => {
    const daily = bars(120);
    await withShell(
      {
        setup: (host) =>
          host.on('get_candles', (a) => ({
            ...a,
            source: 'tencent',
            live_merged: false,
            note: null,
            // Weekly bars past the chart's cut carry a close no script may see.
            candles: a.timeframe === '1w' ? daily.filter((_, i) => i % 5 === 4).map((c, i) => ({ ...c, close: i > 10 ? 1e6 : c.close })) : daily,
          })),
      },
      async ({ page, host, store }) => {
        await page.locator('[data-testid="chart"][data-bars="120"]').waitFor();
        await store(() => {
          const s = window.__quorvelStore.getState();
          window.__quorvelStore.setState({ replay: { ...s.replay, active: true, cutoffIndex: 40 } });
        });
        const code = `//@version=5
indicator("W")
plot(request.security(syminfo.tickerid, "W", close), "w")
plot(syminfo.timezone == "Asia/Shanghai" ? 1 : 0, "tz")
`;
        const o = await mountAndWait(store, code);
        assert.equal(o.error, null);
        assert.deepEqual(
          host.callsOf('get_candles').filter((a) => a.timeframe === '1w'),
          [{ thscode: '300750.SZ', timeframe: '1w', adjust: 'forward', forceRefresh: false, format: 'columns' }],
        );
        const values = o.plots[0].data.map((p) => p.value).filter((v) => v !== null);
        assert.ok(values.length > 0);
        assert.ok(
          values.every((v) => v < 1e6),
          'no bar after the cut',
        );
        assert.equal(o.plots[0].data.length, 41);
        assert.equal(o.plots[1].data.at(-1).value, 1);
      },
    );
  });
});
