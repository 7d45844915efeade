// The chart on the real back end in browser mode. Until the back end answers get_candles,
// the page is given the back end's own demo series of the chart context (as the raw
// "transform_candles" answers it), and everything computed from it comes from the back
// end: indicators, Heikin-Ashi bars.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { showBackEndBars, suiteSession, until } from './quorvel.mjs';

const session = suiteSession();

// A fresh load of the page, once the first candle request has been answered.
function withPage(body) {
  return session.withPage(async ({ page }) => {
    await page.getByTestId('chart-pane').waitFor();
    await until('the first candle answer', () => page.evaluate(() => !window.__quorvelStore.getState().loading));
    await body(page);
  });
}

const chartReady = (page, check, arg) => until('the chart', () => page.evaluate(check, arg));

describe('the chart on the real back end', () => {
  it('draws the demo series with indicators the back end computed, in sub-panes where they belong', async () => {
    await withPage(async (page) => {
      await page.evaluate(() => {
        const s = window.__quorvelStore.getState();
        s.addBuiltInIndicator('MA');
        s.addBuiltInIndicator('MACD');
        s.addBuiltInIndicator('RSI');
      });
      const candles = await showBackEndBars(page);
      assert.ok(candles.length >= 500, `${candles.length} demo bars`);
      await chartReady(page, () => window.__quorvelChart?.series().filter((s) => s.role === 'indicator').length >= 5);
      const series = await page.evaluate(() => window.__quorvelChart.series());
      const main = series[0];
      assert.equal(main.points, candles.length);
      assert.deepEqual([main.firstTime, main.lastTime], [candles[0].time, candles.at(-1).time]);
      const panes = await page.evaluate(() => window.__quorvelChart.paneLayout().map((p) => p.key));
      assert.equal(panes.length, 3);
      assert.match(panes[1], /^ind:ind_MACD_/);
      assert.match(panes[2], /^ind:ind_RSI_/);
      const indicators = series.filter((s) => s.role === 'indicator');
      assert.ok(indicators.filter((s) => s.pane === 0).length >= 4, 'the four averages on the price pane');
      for (const s of indicators) assert.equal(s.lastTime, candles.at(-1).time);
      // The legend's sub-pane rows sit at the top of their panes, the badge says demo.
      await page.locator('.sub-legend [data-testid="legend-indicator"]').nth(1).waitFor();
      await page.getByTestId('source-badge').filter({ hasText: '演示行情 · 网络异常' }).waitFor();
      assert.equal(await page.getByTestId('chart-error').count(), 0);
    });
  });

  it('draws Heikin-Ashi bars from the back end when they match the bars', async () => {
    await withPage(async (page) => {
      await page.evaluate(() => window.__quorvelStore.getState().setChartStyle('heikin_ashi'));
      const candles = await showBackEndBars(page);
      await chartReady(page, () => window.__quorvelStore.getState().transformedCandles?.length > 0 && window.__quorvelChart.rebuilds() > 0);
      const ha = await page.evaluate(() => window.__quorvelStore.getState().transformedCandles);
      assert.equal(ha.length, candles.length);
      await chartReady(page, (close) => window.__quorvelChart.series()[0].lastValue === close, ha.at(-1).close);
      assert.notEqual(ha.at(-1).close, candles.at(-1).close);
    });
  });
});
