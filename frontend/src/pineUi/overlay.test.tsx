import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { describe, expect, it } from 'vitest';
import type { PineOverlay } from '../store/pineSlice';
import { computeBundle, type PaneBar } from './overlayBundle';
import { dashOf } from './PineOverlayPrimitive';
import { PineTablesOverlay, tablePlacement } from './PineTablesOverlay';
import { buildPineChartSeries, collectPineMarkers, pineBarColorMap, plotPoints, TRANSPARENT } from './plotSeries';
import { emptyPineOutputs, type PinePlot } from '../pine/pineTypes';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const plot = (style: PinePlot['style'], values: (number | null)[], over: Partial<PinePlot> = {}): PinePlot => ({
  title: style,
  color: '#ff0000',
  pane: 'main',
  style,
  lineWidth: 1,
  lineStyle: 'solid',
  data: values.map((value, i) => ({ time: (i + 1) * 10, value })),
  ...over,
});
const overlay = (over: Partial<PineOverlay> = {}): PineOverlay => ({
  id: 'ov_1',
  scriptId: null,
  name: 'S',
  shortTitle: 'S',
  code: '',
  visible: true,
  overlay: true,
  running: false,
  error: null,
  revision: 1,
  inputs: {},
  context: 'A|1d|forward',
  ...emptyPineOutputs(),
  ...over,
});

describe('plot series', () => {
  it('breaks linebr, steplinebr and areabr plots at gaps', () => {
    const values = [1, 2, null, 4, 5];
    expect(plotPoints(plot('linebr', values))).toEqual([
      { time: 10, value: 1, color: '#ff0000' },
      { time: 20, value: 2, color: TRANSPARENT },
      { time: 40, value: 4, color: '#ff0000' },
      { time: 50, value: 5, color: '#ff0000' },
    ]);
    expect(plotPoints(plot('steplinebr', [1, 2, null, null, 5])).map((p) => [p.time, p.value, (p as { color?: string }).color])).toEqual([
      [10, 1, '#ff0000'],
      [20, 2, TRANSPARENT],
      [40, 5, TRANSPARENT],
      [50, 5, '#ff0000'],
    ]);
    expect(plotPoints(plot('areabr', [1, null, 3]))).toEqual([
      { time: 10, value: 1, lineColor: TRANSPARENT, topColor: TRANSPARENT, bottomColor: TRANSPARENT },
      { time: 30, value: 3, lineColor: '#ff0000', topColor: '#ff000044', bottomColor: '#ff000005' },
    ]);
    expect(plotPoints(plot('line', [null, 2, NaN]))).toEqual([{ time: 20, value: 2 }]);
  });

  it('puts each non-overlay script in its own sub-pane and picks series by style', () => {
    const sub = overlay({ id: 'ov_2', overlay: false, plots: [plot('line', [1]), plot('histogram', [2]), plot('hline', [70], { lineWidth: 9 })] });
    const specs = buildPineChartSeries(
      [overlay({ plots: [plot('area', [1]), plot('line', [null])] }), sub, overlay({ id: 'ov_3', visible: false, plots: [plot('line', [1])] })],
      3,
    );
    expect(specs.map((s) => [s.overlayId, s.kind, s.pane, s.paneKey])).toEqual([
      ['ov_1', 'area', 0, 'main'],
      ['ov_2', 'line', 3, 'pine:ov_2'],
      ['ov_2', 'histogram', 3, 'pine:ov_2'],
      ['ov_2', 'line', 3, 'pine:ov_2'],
    ]);
    expect(specs[3].options).toMatchObject({ lineStyle: 2, lineWidth: 4, lastValueVisible: true, priceScaleId: 'right' });
    expect(specs[0].options).toMatchObject({ lastValueVisible: false, priceLineVisible: false });
  });

  it('gathers markers by time and bar colours with later scripts winning', () => {
    const m = (time: number) => ({ time, position: 'belowBar' as const, shape: 'arrowUp' as const, color: '#089981', text: String(time) });
    const a = overlay({
      markers: [m(30), m(10)],
      barcolors: [
        { time: 10, color: 'red' },
        { time: 20, color: 'na' },
      ],
    });
    const b = overlay({ id: 'b', markers: [m(20)], barcolors: [{ time: 10, color: 'blue' }] });
    expect(collectPineMarkers([a, b]).map((x) => x.time)).toEqual([10, 20, 30]);
    expect([...pineBarColorMap([a, b])]).toEqual([[10, 'blue']]);
  });
});

describe('overlay bundle', () => {
  const bars: PaneBar[] = [0, 1, 2, 3].map((i) => ({ ts: (i + 1) * 100, open: 10, high: 12, low: 8, close: 11, volume: 1 }));
  const input = (scripts: PineOverlay[]) => ({
    width: 800,
    height: 400,
    bars,
    scripts,
    timeToX: (t: number) => (bars.some((b) => b.ts === t) ? t : null),
    priceToY: (p: number) => 400 - p * 10,
    visibleRange: null,
  });

  it('stacks shapes, places labels by time and extends boxes and lines', () => {
    const shape = { title: 's', time: 200, location: 'AboveBar', shape: 'shape_triangle_up', color: 'red', text: '', textcolor: 'red', size: 'small' };
    const b = computeBundle(
      input([
        overlay({
          shapes: [shape, { ...shape }, { ...shape, location: 'BelowBar' }],
          labels: [{ id: 1, x: 300, y: 5, text: 't', xloc: 'bt', yloc: 'ab', color: 'red', style: 'style_label_down', textcolor: '#fff', size: 'large' }],
          boxes: [
            {
              id: 1,
              left: 0,
              top: 12,
              right: 1,
              bottom: 8,
              xloc: 'bi',
              extend: 'b',
              border_color: 'red',
              border_style: 'solid',
              border_width: 1,
              bgcolor: 'na',
              text: '',
              text_color: '#fff',
              text_size: 'normal',
            },
          ],
          lines: [
            { id: 1, x1: 0, y1: 10, x2: 1, y2: 11, xloc: 'bi', extend: 'r', color: 'red', style: 'solid', width: 1 },
            { id: 2, x1: 9, y1: 1, x2: 1, y2: 1, xloc: 'bi', extend: 'none', color: '', style: 'dashed', width: 0 },
          ],
        }),
      ]),
    );
    expect(b.shapes.map((s) => s.y)).toEqual([400 - 120 - 12, 400 - 120 - 32, 400 - 80 + 12]);
    expect(b.labels).toEqual([expect.objectContaining({ x: 300, y: 400 - 120 - 14, fontSize: 14 })]);
    expect(b.boxes[0]).toMatchObject({ x1: 100, x2: 800 - 65 });
    expect(b.lines[0]).toMatchObject({ x1: 100, x2: 735, y1: 300 });
    expect(b.lines[0].y2).toBeCloseTo(290 - (10 / 100) * (735 - 200));
    expect(b.lines[1]).toMatchObject({ x1: 200, x2: 400 + 6 * 100, color: '#2962ff', width: 1 });
    expect(dashOf('style_dashed')).toEqual([6, 4]);
  });

  it('splits fills at gaps and colour changes and centres background strips', () => {
    const points = [100, 200, 300, 400].map((time, i) => ({ time, top: 12, bottom: 8, color: i < 3 ? 'a' : 'b' }));
    const b = computeBundle(input([overlay({ fills: [{ title: 'f', plot1: 'x', plot2: 'y', color: 'a', points }], bgcolors: [{ time: 200, color: 'g' }] })]));
    expect(b.fills.map((f) => [f.color, f.points.map((p) => p.x)])).toEqual([['a', [100, 200, 300, 400]]]);
    expect(b.strips).toEqual([{ x1: 150, x2: 250, color: 'g' }]);
    expect(computeBundle(input([overlay({ visible: false, bgcolors: [{ time: 200, color: 'g' }] })])).strips).toEqual([]);
  });
});

describe('tables overlay', () => {
  it('keeps tables at the top left and centre below a legend that reaches further down', () => {
    expect([tablePlacement('top_left', 20).top, tablePlacement('top_left', 90).top, tablePlacement('top_center', 90).top]).toEqual([56, 96, 96]);
    expect(tablePlacement('top_right', 90)).toEqual({ top: 48, right: 74 });
  });

  it('renders merged cells once, text as text, and collapses', () => {
    const table = {
      id: 1,
      position: 'bottom_left',
      columns: 2,
      rows: 2,
      bgcolor: 'na',
      frame_color: 'na',
      border_color: 'na',
      frame_width: 1,
      border_width: 1,
      cells: [
        [
          { text: '<b>合并</b>', _merge_parent: { row: 0, col: 0, rowspan: 1, colspan: 2 } },
          { text: 'hidden', _merged: true as const },
        ],
        [{ text: 'a', tooltip: '提示', bgcolor: '#ff0000' }, { text: 'b' }],
      ],
    };
    const box = document.createElement('div');
    const root = createRoot(box);
    act(() => root.render(<PineTablesOverlay scripts={[overlay({ tables: [table] })]} />));
    const cells = [...box.querySelectorAll('td')];
    expect(cells.map((c) => c.textContent)).toEqual(['<b>合并</b>', 'a', 'b']);
    expect(cells[0].colSpan).toBe(2);
    expect(box.querySelector('b')).toBeNull();
    expect(cells[1].title).toBe('提示');
    const frame = box.querySelector<HTMLElement>('[data-testid="pine-table"]')!;
    expect([frame.style.bottom, frame.style.left]).toEqual(['32px', '8px']);
    act(() => box.querySelector('button')!.click());
    expect(box.querySelectorAll('td')).toHaveLength(0);
    act(() => root.unmount());
  });
});
