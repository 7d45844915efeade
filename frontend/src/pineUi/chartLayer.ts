// The Pine overlays as the chart pane draws them: plot series, markers on the main series
// and bar colours. Only visible overlays whose outputs were computed for the bars on the
// chart are drawn (after a switch the old outputs stay in the store until the new run
// lands); during replay nothing past the last bar shown. Times are real Unix seconds up
// to here and chart times in what goes to the chart library.

import type { SeriesMarker, Time } from 'lightweight-charts';
import type { PineChartLayer } from '../chart/chartController';
import { toChartTime } from '../kit/chinaTime';
import type { PlannedSeries, SeriesKind } from '../chart/seriesPlan';
import type { AppStore } from '../store/appStore';
import type { PineOverlay } from '../store/pineSlice';
import { PineOverlayPrimitive } from './PineOverlayPrimitive';
import { buildPineChartSeries, collectPineMarkers, pineBarColorMap, type PineChartSeries } from './plotSeries';

type LayerInput = Pick<AppStore, 'mountedScripts' | 'candlesContextKey' | 'candles' | 'replay'>;

const KINDS: Record<PineChartSeries['kind'], SeriesKind> = { line: 'Line', histogram: 'Histogram', area: 'Area' };

// An overlay without what lies after `last` (a time in seconds).
function cutAt(o: PineOverlay, last: number): PineOverlay {
  const upTo = <T extends { time: number }>(list: T[]) => (list.length > 0 && list[list.length - 1].time > last ? list.filter((x) => x.time <= last) : list);
  return {
    ...o,
    plots: o.plots.map((p) => ({ ...p, data: upTo(p.data) })),
    fills: o.fills.map((f) => ({ ...f, points: upTo(f.points) })),
    bgcolors: upTo(o.bgcolors),
    barcolors: upTo(o.barcolors),
    shapes: o.shapes.filter((x) => x.time <= last),
    markers: o.markers.filter((x) => x.time <= last),
  };
}

let memo: { scripts: PineOverlay[]; key: string; last: number | null; out: PineOverlay[] } | null = null;

// The overlays to draw over the chart's bars.
export function drawableOverlays(s: LayerInput): PineOverlay[] {
  const key = s.candlesContextKey;
  const cut = s.replay.active ? s.replay.cutoffIndex : null;
  const last = cut !== null && s.candles.length > 0 ? s.candles[Math.min(cut, s.candles.length - 1)].time : null;
  if (memo && memo.scripts === s.mountedScripts && memo.key === key && memo.last === last) return memo.out;
  const shown = s.mountedScripts.filter((o) => o.visible && key !== '' && o.context === key);
  const out = last === null ? shown : shown.map((o) => cutAt(o, last));
  memo = { scripts: s.mountedScripts, key, last, out };
  return out;
}

export const pineChartLayer: PineChartLayer = {
  createOverlay: () => new PineOverlayPrimitive(),

  overlays: drawableOverlays,

  barColors: (s) => pineBarColorMap(drawableOverlays(s)),

  markers: (s): SeriesMarker<Time>[] =>
    collectPineMarkers(drawableOverlays(s)).map((m) => ({
      time: toChartTime(m.time) as Time,
      position: m.position,
      shape: m.shape,
      color: m.color,
      text: m.text,
    })),

  plotSeries(s, firstPane) {
    const specs = buildPineChartSeries(drawableOverlays(s), firstPane, {
      scalePriceOnly: s.scalePriceOnly,
      mainScale: s.priceScalePosition,
    });
    const paneKeys: string[] = [];
    const series: PlannedSeries[] = specs.map((spec) => {
      if (spec.pane > 0 && !paneKeys.includes(spec.paneKey)) paneKeys.push(spec.paneKey);
      return {
        role: 'pine',
        kind: KINDS[spec.kind],
        pane: spec.pane,
        owner: spec.overlayId,
        options: spec.options,
        data: spec.data.map((p) => ({ ...p, time: toChartTime(p.time) })),
      };
    });
    return { series, paneKeys };
  },
};
