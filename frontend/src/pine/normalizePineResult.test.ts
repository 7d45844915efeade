// @vitest-environment node
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import type { Candle } from '../types';
import type { EngineFixture } from './fixtures/fixtureFile';
import { cleanColor, locationOf, makeTimeMap, normalizePineResult, plotStyleOf } from './normalizePineResult';

const fixture = (name: string): EngineFixture => JSON.parse(readFileSync(new URL(`./fixtures/${name}.json`, import.meta.url), 'utf8'));
const normalise = (f: EngineFixture) => normalizePineResult(f.output, f.metas, f.candles, f.openTimes);

const bar = (time: number): Candle => ({ time, date_ms: time * 1000, open: 1, high: 2, low: 0.5, close: 1.5, volume: 1, turnover: 1 });

describe('normalizePineResult on recorded engine runs', () => {
  it('turns an indicator with every kind of output into the page record', () => {
    const f = fixture('drawings_indicator');
    const r = normalise(f);
    const times = new Set(f.candles.map((c) => c.time));
    expect(r).toMatchObject({ title: '图形综合', shortTitle: 'Kit', overlay: true });
    expect(r.inputMetas.map((m) => [m.id, m.type, m.group ?? null])).toEqual([
      ['src', 'source', null],
      ['len', 'int', '通道'],
      ['mult', 'float', '通道'],
      ['showTable', 'bool', null],
      ['mode', 'string', null],
    ]);
    expect(r.inputMetas[4].options).toEqual(['上', '下']);
    expect(r.plots.map((p) => [p.title, p.style, p.pane])).toEqual([
      ['上轨', 'line', 'main'],
      ['下轨', 'line', 'main'],
      ['变化', 'histogram', 'main'],
    ]);
    expect(r.plots[0].data).toHaveLength(f.candles.length);
    expect(r.plots[0].data.every((p) => times.has(p.time))).toBe(true);
    expect(r.plots[0].data[0].value).toBeNull();
    // Untitled bar colours keep one point per bar, with both colours.
    expect(r.barcolors).toHaveLength(f.candles.length);
    expect(new Set(r.barcolors.map((b) => b.color))).toEqual(new Set(['#089981FF', '#f23645FF']));
    expect(r.bgcolors.length).toBeGreaterThan(0);
    expect(r.bgcolors.every((b) => times.has(b.time))).toBe(true);

    const [fill] = r.fills;
    expect(r.fills).toHaveLength(1);
    expect(fill).toMatchObject({ plot1: '上轨', plot2: '下轨', color: '#2962ff1A' });
    expect(fill.points.length).toBe(f.candles.length - 19);
    expect(fill.points.every((p) => p.top >= p.bottom)).toBe(true);

    const triangles = r.shapes.filter((s) => s.shape === 'shape_triangle_up');
    const chars = r.shapes.filter((s) => s.char === '▼');
    expect(triangles.length).toBeGreaterThan(0);
    expect(triangles[0]).toMatchObject({ location: 'BelowBar', text: '上穿', size: 'small' });
    expect(chars.length).toBeGreaterThan(0);
    expect(chars[0].location).toBe('AboveBar');
    expect(triangles.length + chars.length).toBe(r.shapes.length);

    expect(r.labels).toHaveLength(1);
    expect(r.labels[0]).toMatchObject({ x: f.candles.length - 1, style: 'style_label_down', xloc: 'bi' });
    expect(r.labels[0].text).toMatch(/^最新 <b>\d/);
    expect(r.boxes).toHaveLength(1);
    expect(r.boxes[0]).toMatchObject({ text: '区间', left: f.candles.length - 11, border_style: 'style_solid' });
    expect(r.lines).toHaveLength(1);
    expect(r.lines[0]).toMatchObject({ extend: 'r', style: 'style_solid', color: '#F23645' });

    const [table] = r.tables;
    expect(table).toMatchObject({ id: 0, position: 'top_right', rows: 2, columns: 3 });
    expect(table.cells[0][0]).toMatchObject({ text: '合并标题', _merge_parent: { row: 0, col: 0, rowspan: 1, colspan: 3 } });
    expect(table.cells[0][1]._merged).toBe(true);
    expect(table.cells[0][2]._merged).toBe(true);
    expect(table.cells[1][0]).toMatchObject({ text: '收盘', tooltip: '最后一根' });
    expect(table.cells[1][2].text).toBe('下');
    expect(r.strategy).toBeNull();
    expect(r.markers).toEqual([]);
  });

  it('puts an indicator declared off the price pane into a sub-pane, hlines included', () => {
    const r = normalise(fixture('rsi_indicator'));
    expect(r).toMatchObject({ title: 'RSI 动量', shortTitle: 'RSI', overlay: false });
    expect(r.plots.map((p) => [p.title, p.style, p.pane])).toEqual([
      ['RSI', 'line', 'sub'],
      ['超买', 'hline', 'sub'],
      ['超卖', 'hline', 'sub'],
    ]);
    expect(r.plots[0].lineWidth).toBe(2);
    const values = r.plots[0].data.map((p) => p.value).filter((v): v is number => v !== null);
    expect(values.length).toBe(120 - 14);
    expect(values.every((v) => v >= 0 && v <= 100)).toBe(true);
  });
});

describe('normalizePineResult rules', () => {
  it('maps engine times: bar opens to the bar, others to seconds', () => {
    const map = makeTimeMap([bar(1_700_000_000)], [1_700_030_000_000]);
    expect([1_700_000_000_000, 1_700_030_000_000, 1_600_000_000_123, 1_600_000_000.7, NaN, 'x'].map(map)).toEqual([
      1_700_000_000, 1_700_000_000, 1_600_000_000, 1_600_000_000, 0, 0,
    ]);
  });

  it('cleans colours, styles and locations', () => {
    expect(['na', ' NaN ', 'transparent', '', 5, ' #fff '].map((c) => cleanColor(c, 'd'))).toEqual(['d', 'd', 'd', 'd', 'd', '#fff']);
    expect(['plot.style_linebr', 'style_columns', 'STEPLINE_DIAMOND', 'weird', undefined].map(plotStyleOf)).toEqual([
      'linebr',
      'columns',
      'stepline',
      'line',
      'line',
    ]);
    expect(['location.belowbar', 'TOP', 'somewhere', undefined].map(locationOf)).toEqual(['BelowBar', 'Top', 'somewhere', 'AboveBar']);
  });

  it('keeps at most 30 distinct warnings', () => {
    const warnings = [...Array.from({ length: 5 }, () => 'same'), ...Array.from({ length: 40 }, (_, i) => ({ message: `w${i}` })), ''];
    const r = normalizePineResult({ warnings }, [], []);
    expect(r.warnings).toHaveLength(30);
    expect(r.warnings[0]).toBe('same');
    expect(r.warnings[29]).toBe('w28');
  });

  it('fills only where both plots have a value, and drops a fill without common bars', () => {
    const t = [1, 2, 3].map((i) => i * 86_400);
    const pts = (vals: (number | null)[]) => vals.map((value, i) => ({ time: t[i] * 1000, value, options: {} }));
    const plots = {
      a: { title: 'a', options: {}, data: pts([5, 6, 7]) },
      b: { title: 'b', options: {}, data: pts([1, null, 9]) },
      c: { title: 'c', options: {}, data: pts([null, null, null]) },
      f1: { title: 'f1', options: { style: 'fill', plot1: 'a', plot2: 'b', color: 'red' }, data: [] },
      f2: { title: 'f2', options: { style: 'fill', plot1: 'a', plot2: 'c' }, data: [] },
      f3: { title: 'f3', options: { style: 'fill', plot1: 'a', plot2: 'missing' }, data: [] },
    };
    const r = normalizePineResult({ plots }, [], t.map(bar));
    expect(r.fills).toEqual([
      {
        title: 'f1',
        plot1: 'a',
        plot2: 'b',
        color: 'red',
        points: [
          { time: t[0], top: 5, bottom: 1, color: 'red' },
          { time: t[2], top: 9, bottom: 7, color: 'red' },
        ],
      },
    ]);
  });

  it('clips merges to the table and fills missing cells', () => {
    const table = {
      position: 'position.Bottom_Left',
      rows: 2,
      columns: 2,
      cells: [[{ text: 'x' }]],
      merges: [
        { start_row: 1, start_column: 0, end_row: 5, end_column: 9 },
        { startRow: 4, startCol: 0 },
      ],
    };
    const r = normalizePineResult({ plots: { __tables__: { options: { style: 'table' }, data: [{ time: 0, value: [table] }] } } }, [], []);
    const [t] = r.tables;
    expect(t).toMatchObject({ id: 1, position: 'bottom_left', bgcolor: 'na', border_width: 1 });
    expect(t.cells.map((row) => row.map((c) => c.text))).toEqual([
      ['x', ''],
      ['', ''],
    ]);
    expect(t.cells[1][0]._merge_parent).toEqual({ row: 1, col: 0, rowspan: 1, colspan: 2 });
    expect(t.cells[1][1]._merged).toBe(true);
  });

  it('never fails on missing or malformed members', () => {
    for (const output of [null, 5, 'x', {}, { plots: { p: null, q: { data: 'no' } }, strategy: {}, warnings: 'no' }]) {
      expect(() => normalizePineResult(output, null, null as unknown as Candle[])).not.toThrow();
    }
    const r = normalizePineResult({ plots: { q: { data: [{ time: 1000, value: 'no' }] } } }, [{}, { varId: 'v', type: 'int' }], []);
    expect(r.plots[0]).toMatchObject({ title: '', color: '#2962ff', pane: 'sub', style: 'line', data: [{ time: 1000, value: null }] });
    expect(r.inputMetas.map((m) => [m.id, m.title, m.type])).toEqual([
      ['in_0', 'in_0', 'float'],
      ['v', 'v', 'int'],
    ]);
  });
});
