// A chart with one Pine script drawn through the overlay modules, the way the chart pane
// draws them: plot series by style, markers, bar colours, the overlay primitive and the
// tables. The script runs in the real worker. Query: ?script=kit|ma2&theme=light|dark.
import { AreaSeries, CandlestickSeries, createChart, createSeriesMarkers, HistogramSeries, LineSeries, type UTCTimestamp } from 'lightweight-charts';
import { createRoot } from 'react-dom/client';
import { DRAWINGS_INDICATOR, MA_CROSS_STRATEGY } from '../../../src/pine/fixtures/pineSources';
import { sampleBars } from '../../../src/pine/fixtures/sampleBars';
import { PineOverlayPrimitive } from '../../../src/pine/PineOverlayPrimitive';
import { PineTablesOverlay } from '../../../src/pine/PineTablesOverlay';
import { pineOutputsOf } from '../../../src/pine/pineTypes';
import { PineWorkerClient } from '../../../src/pine/pineWorkerClient';
import { buildPineSeriesSpecs, collectPineMarkers, pineBarColorMap } from '../../../src/pine/plotSeries';
import type { PineOverlay } from '../../../src/store/pineSlice';

declare global {
  interface Window {
    __preview?: { done: boolean; error?: string };
  }
}

const q = new URLSearchParams(location.search);
const dark = q.get('theme') === 'dark';
const code = q.get('script') === 'ma2' ? MA_CROSS_STRATEGY : DRAWINGS_INDICATOR;

async function main() {
  document.body.style.cssText = `margin:0;background:${dark ? '#131722' : '#ffffff'}`;
  const host = document.getElementById('chart')!;
  host.style.cssText = 'position:relative;width:1200px;height:640px';
  const candles = sampleBars(160);
  const client = new PineWorkerClient({
    createWorker: () => new Worker(new URL('../../../src/pine/worker/pine.worker.ts', import.meta.url), { type: 'module', name: 'pine' }),
    getCandles: async () => ({ candles: [] }),
  });
  const result = await client.runPineScript({ code, candles, symbol: '600519.SH', timeframe: '1d', adjust: 'forward', inputs: {}, cutoffIndex: null });
  const overlay: PineOverlay = {
    id: 'ov_preview',
    scriptId: null,
    name: result.title,
    shortTitle: result.shortTitle || result.title,
    code,
    visible: true,
    overlay: result.overlay,
    running: false,
    error: null,
    revision: 1,
    inputs: {},
    ...pineOutputsOf(result),
  };
  const text = dark ? '#d1d4dc' : '#131722';
  const chart = createChart(host, {
    width: 1200,
    height: 640,
    layout: { background: { color: dark ? '#131722' : '#ffffff' }, textColor: text },
    grid: { vertLines: { color: dark ? '#2a2e39' : '#f0f3fa' }, horzLines: { color: dark ? '#2a2e39' : '#f0f3fa' } },
    localization: { locale: 'zh-CN' },
  });
  const main = chart.addSeries(CandlestickSeries, { upColor: '#089981', downColor: '#f23645', wickUpColor: '#089981', wickDownColor: '#f23645', borderVisible: false });
  const colours = pineBarColorMap([overlay]);
  main.setData(
    candles.map((c) => {
      const colour = colours.get(c.time);
      return { time: c.time as UTCTimestamp, open: c.open, high: c.high, low: c.low, close: c.close, ...(colour ? { color: colour, wickColor: colour, borderColor: colour } : {}) };
    }),
  );
  const kinds = { line: LineSeries, histogram: HistogramSeries, area: AreaSeries } as const;
  for (const spec of buildPineSeriesSpecs([overlay], 1)) {
    const series = chart.addSeries(kinds[spec.kind] as typeof LineSeries, spec.options, spec.pane);
    series.setData(spec.data.map((p) => ({ ...p, time: p.time as UTCTimestamp })));
  }
  const markers = collectPineMarkers([overlay]);
  if (markers.length > 0) createSeriesMarkers(main, markers.map((m) => ({ ...m, time: m.time as UTCTimestamp })));
  const primitive = new PineOverlayPrimitive();
  main.attachPrimitive(primitive);
  primitive.setState(candles.map((c) => ({ ts: c.time, open: c.open, high: c.high, low: c.low, close: c.close, volume: c.volume })), [overlay]);
  chart.timeScale().fitContent();
  const tables = document.createElement('div');
  tables.style.cssText = 'position:absolute;inset:0;pointer-events:none';
  host.append(tables);
  createRoot(tables).render(<PineTablesOverlay scripts={[overlay]} />);
  await new Promise((r) => setTimeout(r, 300));
  window.__preview = { done: true };
}

main().catch((err: unknown) => {
  window.__preview = { done: true, error: String(err) };
});
