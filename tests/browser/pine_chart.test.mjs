// Pine scripts on the chart and in the strategy tester, on the real back end in browser
// mode: they run on the chart's own candle answer (the demo series offline), and the bars a
// script asks for of another timeframe come from get_candles as well.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { mountPine, startSession, suiteSession, until } from './quorvel.mjs';

const OUTPUT = join(import.meta.dirname, 'output');
mkdirSync(OUTPUT, { recursive: true });

const MA2 = `//@version=5
strategy("双均线策略", shorttitle="MA2", overlay=true, initial_capital=100000, default_qty_value=100)
fastMA = ta.sma(close, 5)
slowMA = ta.sma(close, 20)
plot(fastMA, "快线", color=color.orange, linewidth=2)
plot(slowMA, "慢线", color=color.blue, linewidth=2)
if ta.crossover(fastMA, slowMA)
    strategy.entry("多", strategy.long, comment='=HYPERLINK("x")')
if ta.crossunder(fastMA, slowMA)
    strategy.close("多", comment='平 "多"')
`;
const RSI = `//@version=5
indicator("RSI 动量", shorttitle="RSI", overlay=false)
plot(ta.rsi(close, 14), "RSI", color=color.purple, linewidth=2)
hline(70, "超买", color=color.red)
hline(30, "超卖", color=color.green)
`;
const KIT = `//@version=5
indicator("图形综合", shorttitle="Kit", overlay=true)
basis = ta.sma(close, 20)
dev = 2 * ta.stdev(close, 20)
p1 = plot(basis + dev, "上轨", color=color.new(#2962ff, 20))
p2 = plot(basis - dev, "下轨", color=color.new(#2962ff, 20))
fill(p1, p2, color=color.new(#2962ff, 90))
bgcolor(close > basis + dev ? color.new(color.green, 85) : na)
barcolor(close > open ? color.new(#089981, 0) : color.new(#f23645, 0))
plotshape(ta.crossover(close, basis), style=shape.triangleup, location=location.belowbar, color=color.green, text="上穿")
plotchar(ta.crossunder(close, basis), char="▼", location=location.abovebar, color=color.red)
var t = table.new(position.top_left, 3, 2, bgcolor=color.new(#131722, 10), border_width=1)
if barstate.islast
    label.new(bar_index - 3, high, "最新 <b>" + str.tostring(close, "#.##"), style=label.style_label_down)
    box.new(bar_index - 30, high, bar_index - 10, low, bgcolor=color.new(color.orange, 80), text="区间")
    line.new(bar_index - 40, low, bar_index, high, color=color.red, extend=extend.right)
    table.cell(t, 0, 0, "合并标题", text_color=color.white)
    table.merge_cells(t, 0, 0, 2, 0)
    table.cell(t, 0, 1, "收盘", tooltip="最后一根", text_color=color.white)
    table.cell(t, 1, 1, str.tostring(close, "#.##"), text_color=color.white)
    table.cell(t, 2, 1, "<i>x</i>", text_color=color.white)
`;
// Every trade closes at a gain (fills at the bar's close).
const WINNER = `//@version=5
strategy("只赚不亏", overlay=true, process_orders_on_close=true, default_qty_value=10)
if strategy.position_size == 0
    strategy.entry("多", strategy.long)
if strategy.position_size > 0 and close > strategy.position_avg_price * 1.01
    strategy.close("多")
`;
const SECURITY = `//@version=5
indicator("周线")
plot(request.security(syminfo.tickerid, "W", close), "w")
plot(syminfo.timezone == "Asia/Shanghai" ? 1 : 0, "tz")
`;
const MAOTAI = { thscode: '600519.SH', ticker: '600519', name: '贵州茅台', exchange: 'SSE', asset_type: 'a-share', currency: 'CNY' };

const session = suiteSession();

// Waits until the chart shows its context's candle answer; answers the bars.
async function chartBars(page, frames, context) {
  const call = await until('the candle request', () => frames.sent.find((f) => f.cmd === 'get_candles' && `${f.args.thscode}|${f.args.timeframe}|${f.args.adjust}` === context));
  const answer = await until('the candle answer', () => frames.received.find((f) => f.id === call.id));
  assert.equal(answer.value.source, 'demo');
  const n = answer.value.candles.length;
  await page.locator(`[data-testid="chart"][data-context="${context}"][data-bars="${n}"]`).waitFor();
  await until('the drawn bars', () => page.evaluate((n) => window.__quorvelChart?.series()[0]?.points === n, n));
  return answer.value.candles;
}

// A fresh page showing its own first candle answer.
function withChart(body, run = session) {
  return run.withPage(async ({ page, frames }) => {
    const candles = await chartBars(page, frames, '300750.SZ|1d|forward');
    await body(page, candles, frames);
  });
}

// Waits until the chart holds what `check` looks for in its debug view.
const drawn = (page, what, check, arg) => until(what, () => page.evaluate(check, arg));
const pineSeries = (page) => page.evaluate(() => window.__quorvelChart.series().filter((s) => s.role === 'pine'));
const shoot = (page, name) => page.screenshot({ path: join(OUTPUT, `${name}.png`) });

describe('Pine on the chart, on the real back end', () => {
  it('opens a two-average strategy with its trades: plots on the price, markers, the tester', async () => {
    await withChart(async (page, candles) => {
      const o = await mountPine(page, MA2);
      assert.equal(o.error, null);
      const trades = o.strategy.trades;
      assert.ok(trades.length >= 4, `${trades.length} orders`);
      await drawn(page, 'the markers', (n) => window.__quorvelChart.markers().length === n, trades.length);
      const markers = await page.evaluate(() => window.__quorvelChart.markers());
      assert.deepEqual(markers.map((m) => m.time), trades.map((t) => t.time));
      assert.ok(markers.every((m, i) => i === 0 || m.time >= markers[i - 1].time), 'markers sorted by time');
      const lines = await pineSeries(page);
      assert.deepEqual(lines.map((s) => [s.kind, s.pane, s.lastTime]), [['Line', 0, candles.at(-1).time], ['Line', 0, candles.at(-1).time]]);
      // The first run of a strategy opens the tester on its curve.
      const tester = page.getByTestId('strategy-tester');
      await tester.getByTestId('tester-curve').waitFor();
      await tester.getByRole('tab', { name: `交易清单 (${trades.length})` }).click();
      assert.equal(await tester.locator('[data-testid="tester-trades"] tbody tr').count(), trades.length);

      // Another instrument's bars: nothing of the old run is drawn over them, until the
      // strategy has run on them. (The page's candle request is held back here and its bars
      // put in by hand: an answered request reruns the mounted scripts at once.)
      await page.evaluate(() => {
        window.__quorvelStore.deps.bridge.getCandles = () => Promise.reject(new Error('held back'));
      });
      await page.evaluate((t) => window.__quorvelStore.getState().setSymbol(t), MAOTAI);
      await until('the candle request', () => page.evaluate(() => !window.__quorvelStore.getState().loading));
      const before = await page.evaluate(async () => {
        const store = window.__quorvelStore;
        const s = store.getState();
        const ctx = { thscode: s.activeSymbol.thscode, timeframe: s.timeframe, adjust: s.adjust };
        const { candles } = await window.__quorvelBridge.invoke('get_candles', { ...ctx, forceRefresh: false });
        const rebuilds = window.__quorvelChart.rebuilds();
        store.setState({ candles, candlesContextKey: `${ctx.thscode}|${ctx.timeframe}|${ctx.adjust}`, error: null });
        return rebuilds;
      });
      await drawn(page, 'the new bars', (n) => window.__quorvelChart.rebuilds() > n, before);
      assert.deepEqual([await pineSeries(page), await page.evaluate(() => window.__quorvelChart.markers())], [[], []]);
      await page.evaluate(() => window.__quorvelStore.getState().rerunMountedScripts());
      await drawn(page, 'the strategy on the new bars', () => window.__quorvelChart.series().filter((s) => s.role === 'pine').length === 2);
    });
  });
  it('puts an RSI script in one sub-pane, after the indicator panes', async () => {
    await withChart(async (page) => {
      await page.evaluate(() => window.__quorvelStore.getState().addBuiltInIndicator('MACD'));
      await drawn(page, 'the MACD pane', () => window.__quorvelChart.paneLayout().length === 2);
      const o = await mountPine(page, RSI);
      assert.equal(o.error, null);
      await drawn(page, 'the RSI pane', () => window.__quorvelChart.paneLayout().length === 3);
      const keys = await page.evaluate(() => window.__quorvelChart.paneLayout().map((p) => p.key));
      assert.match(keys[1], /^ind:ind_MACD_/);
      assert.equal(keys[2], `pine:${o.id}`);
      assert.deepEqual((await pineSeries(page)).map((s) => [s.kind, s.pane, s.priceScaleId]), [['Line', 2, 'right'], ['Line', 2, 'right'], ['Line', 2, 'right']]);
      // Its legend row sits in its own pane.
      await page.locator('.sub-legend [data-testid="legend-pine"]').waitFor();
    });
  });

  it('draws fills, background, bar colours, shapes, labels, boxes, lines and a merged table', async () => {
    for (const theme of ['light', 'dark']) {
      await withChart(async (page, candles) => {
        await page.evaluate((t) => window.__quorvelStore.getState().setTheme(t), theme);
        const o = await mountPine(page, KIT);
        assert.equal(o.error, null);
        await page.evaluate(() => window.__quorvelStore.getState().requestRange('3M'));
        await drawn(page, 'the overlay', () => {
          const d = window.__quorvelChart.pineDrawn();
          return d.fills > 0 && d.boxes === 1 && d.lines === 1 && d.labels === 1 && d.shapes > 0;
        });
        const table = page.getByTestId('pine-table');
        const close = String(Math.round(candles.at(-1).close * 100) / 100);
        assert.deepEqual(await table.locator('td').allTextContents(), ['合并标题', '收盘', close, '<i>x</i>']);
        assert.equal(await table.locator('td[colspan="3"]').count(), 1);
        assert.equal(await page.locator('.pine-tables i, .pine-tables b').count(), 0, 'texts stay text');
        await shoot(page, `pine-chart-kit-${theme}`);
      });
    }
  });

  it('cuts the bars a script asks for at the replay point, and dates 600519.SH in Asia/Shanghai', async () => {
    await withChart(async (page, _first, frames) => {
      await page.evaluate((t) => window.__quorvelStore.getState().setSymbol(t), MAOTAI);
      const candles = await chartBars(page, frames, '600519.SH|1d|forward');
      const cut = candles.length - 60;
      await page.evaluate((cut) => window.__quorvelStore.getState().enterReplayAtIndex(cut), cut);
      const o = await mountPine(page, SECURITY);
      assert.equal(o.error, null);
      const asked = frames.sent.filter((f) => f.cmd === 'get_candles' && f.args.timeframe !== '1d');
      assert.deepEqual(asked.map((f) => f.args), [{ thscode: '600519.SH', timeframe: '1w', adjust: 'forward', forceRefresh: false, format: 'columns' }]);
      const weekly = frames.received.find((f) => f.id === asked[0].id).value.candles;
      const later = new Set(weekly.filter((w) => w.time > candles[cut].time).map((w) => w.close));
      const values = o.plots[0].data.map((p) => p.value).filter((v) => v !== null);
      assert.equal(o.plots[0].data.length, cut + 1);
      assert.ok(values.length > 0 && later.size > 0);
      assert.deepEqual(values.filter((v) => later.has(v)), [], 'no weekly close after the cut');
      assert.equal(o.plots[1].data.at(-1).value, 1);
    });
  });
});

describe('strategy tester on the real back end', () => {
  it('exports the orders as CSV: byte-order mark, header, doubled quotes, empty PnL on entries, no live formula', async () => {
    await withChart(async (page) => {
      const o = await mountPine(page, MA2);
      const tester = page.getByTestId('strategy-tester');
      const [download] = await Promise.all([page.waitForEvent('download'), tester.getByRole('button', { name: 'CSV' }).click()]);
      assert.equal(download.suggestedFilename(), 'MA2_trades.csv');
      const bytes = readFileSync(await download.path());
      assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
      const lines = bytes.subarray(3).toString('utf8').split('\n');
      assert.equal(lines[0], 'ID,OrderID,Side,Date,Price,Qty,Commission,PnL,Comment');
      assert.equal(lines.length, o.strategy.trades.length + 1);
      const entry = lines.find((l) => l.split(',')[2] === 'buy');
      const exit = lines.find((l) => l.split(',')[2] === 'sell');
      assert.match(entry, /^\d+,"多",buy,\d{4}-\d\d-\d\d,[\d.]+,100\.0000,[\d.]+,,"'=HYPERLINK\(""x""\)"$/);
      assert.match(exit, /^\d+,"close_多",sell,\d{4}-\d\d-\d\d,[\d.]+,100\.0000,[\d.]+,-?[\d.]+,"平 ""多"""$/);
    });
  });

  it('shows a profit factor of 999.00 without losses', async () => {
    await withChart(async (page) => {
      const o = await mountPine(page, WINNER);
      assert.equal(o.error, null);
      const { totalClosedTrades, losingTrades } = o.strategy;
      assert.ok(totalClosedTrades > 0 && losingTrades === 0, JSON.stringify({ totalClosedTrades, losingTrades }));
      const figure = page.getByTestId('tester-figures').locator('.tester-figure').nth(4);
      assert.match(await figure.textContent(), /^盈亏比 \/ 手续费999\.00/);
    });
  });

  it('looks right in both themes and the narrow layout', async () => {
    const narrow = await startSession({}, { width: 390, height: 844 });
    try {
      const cases = [[session, 'light', 'wide'], [session, 'dark', 'wide'], [narrow, 'light', 'narrow'], [narrow, 'dark', 'narrow']];
      for (const [run, theme, layout] of cases) {
        await withChart(async (page) => {
          await page.evaluate((t) => window.__quorvelStore.getState().setTheme(t), theme);
          await mountPine(page, MA2);
          const tester = page.getByTestId('strategy-tester');
          const curve = tester.getByTestId('tester-curve');
          await curve.waitFor();
          const box = await curve.boundingBox();
          await page.mouse.move(box.x + box.width * 0.6, box.y + box.height / 2);
          await tester.getByTestId('tester-tip').waitFor();
          await shoot(page, `tester-${layout}-${theme}-curve`);
          await tester.getByRole('tab', { name: '性能汇总' }).click();
          await shoot(page, `tester-${layout}-${theme}-summary`);
          await tester.getByRole('tab', { name: /^交易清单/ }).click();
          await shoot(page, `tester-${layout}-${theme}-trades`);
          // Every control of the header is on screen.
          const width = page.viewportSize().width;
          for (const name of ['属性', 'CSV', '关闭策略测试器']) {
            const b = await tester.getByRole('button', { name }).boundingBox();
            assert.ok(b && b.x >= 0 && b.x + b.width <= width, `${name} on screen`);
          }
        }, run);
      }
    } finally {
      await narrow.stop();
    }
  });

  it('tells the plots cut at the cap, marks a failure on its own line and keeps a time input default', async () => {
    const MANY = `//@version=5\nindicator("多序列", overlay=false)\n${Array.from({ length: 300 }, (_, i) => `plot(close + ${i}, "p${i}")`).join('\n')}\n`;
    const UNCLOSED = '//@version=5\nindicator("未闭合")\nlen = 14\nplot(ta.sma(close, len)\nplot(close)\n';
    const TIMED = '//@version=5\nindicator("起点", overlay=true)\nstart = input.time(timestamp("2024-01-02 09:30"), "起始时间")\nplot(time >= start ? close : na, "自起点")\n';
    for (const theme of ['light', 'dark']) {
      await withChart(async (page) => {
        await page.evaluate((t) => window.__quorvelStore.getState().setTheme(t), theme);
        const addInEditor = async (name, code) => {
          await page.evaluate(({ name, code }) => window.__quorvelStore.getState().openPineSourceInEditor({ name, code }), { name, code });
          await page.getByTestId('pine-drawer').waitFor();
          await page.getByTestId('pine-add').click();
          await until('the run', () => page.evaluate(() => !document.querySelector('[data-testid="pine-add"]').disabled));
          return page.getByTestId('pine-status').textContent();
        };
        const many = await addInEditor('多序列', MANY);
        assert.match(many, /已成功添加到图表（256 条序列，1 条提示）；超出上限：脚本共有 300 条序列，只显示前 256 条，已省略 44 条/);
        await shoot(page, `pine-${theme}-cut-plots`);
        const unclosed = await addInEditor('未闭合', UNCLOSED);
        assert.match(unclosed, /^执行出错：第 4 行第 5 列：括号没有闭合/);
        const marked = await page.locator('.pine-gutter-line.error').allTextContents();
        assert.deepEqual(marked, ['4']);
        await shoot(page, `pine-${theme}-unclosed`);
        await page.evaluate(() => window.__quorvelStore.getState().setShowPineDrawer(false));
        const overlay = await mountPine(page, TIMED);
        assert.equal(overlay.inputMetas[0].defval, Date.UTC(2024, 0, 2, 1, 30));
        await page.evaluate((id) => window.__quorvelStore.getState().setEditingPineOverlayId(id), overlay.id);
        const dialog = page.getByTestId('pine-inputs');
        assert.equal(await dialog.locator('input[type="date"]').inputValue(), '2024-01-02');
        assert.equal(await dialog.locator('input[type="time"]').inputValue(), '09:30');
        await shoot(page, `pine-${theme}-time-input`);
        await dialog.getByRole('button', { name: '确认' }).click();
        await dialog.waitFor({ state: 'detached' });
        const kept = await page.evaluate((id) => window.__quorvelStore.getState().mountedScripts.find((o) => o.id === id).inputs, overlay.id);
        assert.equal(kept.start, Date.UTC(2024, 0, 2, 1, 30));
      });
    }
  });
});
