// The engine's raw output as one plain `PineRunResult`: plots, fills, background and bar
// colours, shape marks, drawing objects, tables, the strategy report and the warnings.
// Pure: reads only its arguments and never fails on missing members.

import type { Candle } from '../types';
import { buildStrategyReport, type TimeMap } from './strategyReport';
import {
  emptyPineOutputs,
  type PineBox,
  type PineFill,
  type PineInputMeta,
  type PineLabel,
  type PineLine,
  type PinePlot,
  type PinePlotStyle,
  type PineRunResult,
  type PineShape,
  type PineTable,
  type PineTableCell,
  type PineTimeColor,
} from './pineTypes';

type Obj = Record<string, unknown>;

const MAX_WARNINGS = 30;
const DEFAULT_BLUE = '#2962ff';
const PLOT_STYLES: PinePlotStyle[] = ['line', 'linebr', 'stepline', 'steplinebr', 'histogram', 'columns', 'circles', 'cross', 'area', 'areabr', 'hline'];

export const isObj = (v: unknown): v is Obj => !!v && typeof v === 'object' && !Array.isArray(v);
const isNum = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const text = (v: unknown, fallback = ''): string => (typeof v === 'string' ? v : fallback);
const arr = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const num = (v: unknown, fallback: number): number => (isNum(v) ? v : fallback);

export function cleanColor(v: unknown, fallback = ''): string {
  if (typeof v !== 'string') return fallback;
  const t = v.trim();
  if (t === '' || ['na', 'NaN', 'undefined', 'null', 'transparent'].includes(t)) return fallback;
  return t;
}

// The part after the last ".", so "xloc.bar_time" reads "bar_time".
const afterDot = (v: unknown, fallback: string): string => {
  const t = text(v);
  if (t === '') return fallback;
  return t.slice(t.lastIndexOf('.') + 1);
};
const withoutPrefix = (v: unknown, prefix: RegExp): string | undefined => (typeof v === 'string' && v !== '' ? v.replace(prefix, '') : undefined);
const SIZE_PREFIX = /^size\./i;
const ALIGN_PREFIX = /^text\.align_/i;

export function plotStyleOf(style: unknown): PinePlotStyle {
  const s = text(style, 'line')
    .toLowerCase()
    .replace(/^plot\.style_/, '')
    .replace(/^style_/, '');
  if (s === 'stepline_diamond') return 'stepline';
  return (PLOT_STYLES as string[]).includes(s) ? (s as PinePlotStyle) : 'line';
}

export function locationOf(v: unknown): string {
  if (typeof v !== 'string') return 'AboveBar';
  const key = v.toLowerCase().replace(/^location\./, '');
  const names: Record<string, string> = {
    abovebar: 'AboveBar',
    belowbar: 'BelowBar',
    top: 'Top',
    bottom: 'Bottom',
    absolute: 'Absolute',
  };
  return names[key] ?? v;
}

// Engine times (bar opens in ms) to chart times (the candle's seconds).
export function makeTimeMap(candles: Candle[], openTimes: number[] = []): TimeMap {
  const table = new Map<number, number>();
  candles.forEach((c, i) => {
    table.set(c.date_ms > 0 ? c.date_ms : c.time * 1000, c.time);
    if (isNum(openTimes[i])) table.set(openTimes[i], c.time);
  });
  return (t: unknown) => {
    if (!isNum(t)) return 0;
    const hit = table.get(t);
    if (hit !== undefined) return hit;
    return t > 1e12 ? Math.floor(t / 1000) : Math.floor(t);
  };
}

function normalizeInputs(list: unknown): PineInputMeta[] {
  return arr(list)
    .filter(isObj)
    .map((m, i) => {
      const varId = typeof m.varId === 'string' && m.varId ? m.varId : undefined;
      const id = typeof m.id === 'string' && m.id ? m.id : (varId ?? `in_${i}`);
      const name = text(m.name) || text(m.title);
      const meta: PineInputMeta = {
        id,
        name,
        title: text(m.title) || text(m.name) || varId || id,
        type: text(m.type) || 'float',
        defval: m.defval,
      };
      if (varId) meta.varId = varId;
      for (const k of ['group', 'inline', 'tooltip'] as const) if (typeof m[k] === 'string' && m[k]) meta[k] = m[k] as string;
      for (const k of ['minval', 'maxval', 'step'] as const) if (isNum(m[k])) meta[k] = m[k] as number;
      if (Array.isArray(m.options)) {
        meta.options = m.options.filter((o): o is string | number => typeof o === 'string' || isNum(o));
      }
      return meta;
    });
}

function firstValue(plot: Obj): unknown[] {
  const first = arr(plot.data)[0];
  return isObj(first) ? arr(first.value) : [];
}

const liveObjects = (plot: Obj) => firstValue(plot).filter((o): o is Obj => isObj(o) && !o._deleted);

function collectLines(plot: Obj, out: PineLine[]) {
  for (const o of liveObjects(plot)) {
    if (![o.x1, o.y1, o.x2, o.y2].every(isNum)) continue;
    out.push({
      id: isNum(o.id) ? o.id : out.length + 1,
      x1: o.x1 as number,
      y1: o.y1 as number,
      x2: o.x2 as number,
      y2: o.y2 as number,
      xloc: afterDot(o.xloc, 'bar_index'),
      extend: afterDot(o.extend, 'none'),
      color: cleanColor(o.color, DEFAULT_BLUE),
      style: afterDot(o.style, 'solid'),
      width: num(o.width, 1),
    });
  }
}

function collectLabels(plot: Obj, out: PineLabel[]) {
  for (const o of liveObjects(plot)) {
    if (!isNum(o.x) || !isNum(o.y)) continue;
    const label: PineLabel = {
      id: isNum(o.id) ? o.id : out.length + 1,
      x: o.x,
      y: o.y,
      text: text(o.text),
      xloc: afterDot(o.xloc, 'bar_index'),
      yloc: afterDot(o.yloc, 'price'),
      color: cleanColor(o.color, DEFAULT_BLUE),
      style: afterDot(o.style, 'label_down'),
      textcolor: cleanColor(o.textcolor, '#ffffff'),
      size: withoutPrefix(o.size, SIZE_PREFIX) ?? 'normal',
    };
    if (typeof o.textalign === 'string' && o.textalign) label.textalign = o.textalign;
    if (typeof o.tooltip === 'string' && o.tooltip) label.tooltip = o.tooltip;
    out.push(label);
  }
}

function collectBoxes(plot: Obj, out: PineBox[]) {
  for (const o of liveObjects(plot)) {
    if (![o.left, o.top, o.right, o.bottom].every(isNum)) continue;
    const box: PineBox = {
      id: isNum(o.id) ? o.id : out.length + 1,
      left: o.left as number,
      top: o.top as number,
      right: o.right as number,
      bottom: o.bottom as number,
      xloc: afterDot(o.xloc, 'bar_index'),
      border_color: cleanColor(o.border_color, DEFAULT_BLUE),
      border_style: text(o.border_style) || 'solid',
      border_width: num(o.border_width, 1),
      bgcolor: cleanColor(o.bgcolor, 'na'),
      text: text(o.text),
      text_color: cleanColor(o.text_color, '#ffffff'),
      text_size: withoutPrefix(o.text_size, SIZE_PREFIX) ?? 'normal',
    };
    if (typeof o.extend === 'string') box.extend = afterDot(o.extend, o.extend);
    const h = withoutPrefix(o.text_halign, ALIGN_PREFIX);
    const v = withoutPrefix(o.text_valign, ALIGN_PREFIX);
    if (h !== undefined) box.text_halign = h;
    if (v !== undefined) box.text_valign = v;
    out.push(box);
  }
}

function normalizeCell(c: Obj): PineTableCell {
  const cell: PineTableCell = { text: text(c.text) };
  if (isNum(c.width)) cell.width = c.width;
  if (isNum(c.height)) cell.height = c.height;
  const tc = cleanColor(c.text_color);
  const bg = cleanColor(c.bgcolor);
  if (tc) cell.text_color = tc;
  if (bg) cell.bgcolor = bg;
  const h = withoutPrefix(c.text_halign, ALIGN_PREFIX);
  const v = withoutPrefix(c.text_valign, ALIGN_PREFIX);
  const size = withoutPrefix(c.text_size, SIZE_PREFIX);
  if (h !== undefined) cell.text_halign = h;
  if (v !== undefined) cell.text_valign = v;
  if (size !== undefined) cell.text_size = size;
  if (typeof c.tooltip === 'string' && c.tooltip) cell.tooltip = c.tooltip;
  return cell;
}

function mergeRange(m: Obj): [number, number, number, number] | null {
  const pick = (a: string, b: string) => (isNum(m[a]) ? (m[a] as number) : isNum(m[b]) ? (m[b] as number) : undefined);
  const sr = pick('start_row', 'startRow');
  const sc = pick('start_column', 'startCol');
  if (sr === undefined || sc === undefined) return null;
  return [sr, sc, pick('end_row', 'endRow') ?? sr, pick('end_column', 'endCol') ?? sc];
}

export function normalizeTable(t: Obj, position: number): PineTable {
  const rows = Math.max(0, Math.floor(num(t.rows, 0)));
  const columns = Math.max(0, Math.floor(num(t.columns, 0)));
  const src = arr(t.cells);
  const cells: PineTableCell[][] = [];
  for (let r = 0; r < rows; r++) {
    const row = arr(src[r]);
    const out: PineTableCell[] = [];
    for (let c = 0; c < columns; c++) out.push(isObj(row[c]) ? normalizeCell(row[c] as Obj) : { text: '' });
    cells.push(out);
  }
  for (const m of arr(t.merges).filter(isObj)) {
    const range = mergeRange(m);
    if (!range) continue;
    const [sr, sc] = range;
    if (sr < 0 || sc < 0 || sr >= rows || sc >= columns) continue;
    const er = Math.min(rows - 1, Math.max(sr, range[2]));
    const ec = Math.min(columns - 1, Math.max(sc, range[3]));
    for (let r = sr; r <= er; r++) {
      for (let c = sc; c <= ec; c++) {
        if (r === sr && c === sc) cells[r][c]._merge_parent = { row: sr, col: sc, rowspan: er - sr + 1, colspan: ec - sc + 1 };
        else cells[r][c]._merged = true;
      }
    }
  }
  const pos = text(t.position)
    .replace(/^position\./i, '')
    .toLowerCase();
  return {
    id: isNum(t.id) ? t.id : position + 1,
    position: pos || 'top_right',
    columns,
    rows,
    bgcolor: cleanColor(t.bgcolor, 'na'),
    frame_color: cleanColor(t.frame_color, 'na'),
    border_color: cleanColor(t.border_color, 'na'),
    frame_width: num(t.frame_width, 1),
    border_width: num(t.border_width, 1),
    cells,
  };
}

const setValue = (v: unknown) => !(v === false || v === 0 || v === '' || v === null || v === undefined || (typeof v === 'number' && Number.isNaN(v)));

function collectColours(plot: Obj, options: Obj, map: TimeMap, out: PineTimeColor[]) {
  for (const p of arr(plot.data).filter(isObj)) {
    if (!setValue(p.value)) continue;
    const po = isObj(p.options) ? p.options : {};
    const color = cleanColor(po.color) || cleanColor(options.color);
    if (color) out.push({ time: map(p.time), color });
  }
}

function collectShapes(id: string, plot: Obj, options: Obj, style: string, map: TimeMap, out: PineShape[]) {
  const title = text(plot.title) || id;
  for (const p of arr(plot.data).filter(isObj)) {
    if (!isObj(p.options)) continue;
    const v = p.value;
    if (v === false || v === null || v === undefined || (typeof v === 'number' && Number.isNaN(v))) continue;
    const po = p.options;
    const pick = (k: string) => (po[k] !== undefined && po[k] !== null ? po[k] : options[k]);
    const color = cleanColor(pick('color'), DEFAULT_BLUE);
    const shape: PineShape = {
      title,
      time: map(p.time),
      location: locationOf(pick('location')),
      shape: text(pick('shape')) || 'shape_xcross',
      color,
      text: text(pick('text')),
      textcolor: cleanColor(pick('textcolor'), color),
      size: (withoutPrefix(pick('size'), SIZE_PREFIX) ?? '') || 'small',
    };
    if (style === 'char') shape.char = text(pick('char')) || '★';
    out.push(shape);
  }
}

// The engine marks every plot of a strategy off the price pane, whatever the script
// declares: there the declaration decides.
function makePlot(plot: Obj, options: Obj, declOverlay: boolean, strategyDecl: boolean): PinePlot {
  const overlay = strategyDecl ? declOverlay : options.overlay === true || (options.overlay === undefined && declOverlay);
  const lineStyle = text(options.linestyle).toLowerCase();
  const out: PinePlot = {
    title: text(plot.title),
    color: cleanColor(options.color, DEFAULT_BLUE),
    pane: overlay ? 'main' : 'sub',
    style: plotStyleOf(options.style),
    lineWidth: num(options.linewidth, 1),
    lineStyle: lineStyle.includes('dash') ? 'dashed' : lineStyle.includes('dot') ? 'dotted' : 'solid',
    data: [],
  };
  if (typeof options.display === 'string') out.display = options.display;
  return out;
}

export function normalizePineResult(output: unknown, inputs: unknown, candles: Candle[], openTimes: number[] = []): PineRunResult {
  const raw = isObj(output) ? output : {};
  const map = makeTimeMap(Array.isArray(candles) ? candles : [], openTimes);
  const strategy = isObj(raw.strategy) ? raw.strategy : null;
  const decl = isObj(raw.indicator) ? raw.indicator : strategy && isObj(strategy.config) ? strategy.config : {};
  const title = text(decl.title);
  const short = text(decl.shorttitle);
  const declOverlay = decl.overlay === true;

  const result: PineRunResult = {
    title,
    shortTitle: short.trim() ? short : title,
    overlay: declOverlay,
    ...emptyPineOutputs(),
    inputMetas: normalizeInputs(inputs),
  };
  const plotsById = new Map<string, { plot: Obj; out?: PinePlot }>();
  const fills: [string, Obj][] = [];

  const plots = isObj(raw.plots) ? raw.plots : {};
  for (const [id, value] of Object.entries(plots)) {
    if (!isObj(value)) continue;
    const plot = value;
    const options = isObj(plot.options) ? plot.options : {};
    const style = text(options.style).toLowerCase();
    const data = arr(plot.data).filter(isObj);
    if (style === 'drawing_line' || id === '__lines__' || id === '__lines_overlay__') collectLines(plot, result.lines);
    else if (style === 'label' || id === '__labels__' || id === '__labels_overlay__') collectLabels(plot, result.labels);
    else if (style === 'drawing_box' || id === '__boxes__' || id === '__boxes_overlay__') collectBoxes(plot, result.boxes);
    else if (style === 'table' || id === '__tables__') {
      for (const t of firstValue(plot).filter((o): o is Obj => isObj(o) && !o._deleted)) {
        result.tables.push(normalizeTable(t, result.tables.length));
      }
    } else if (style === 'background') collectColours(plot, options, map, result.bgcolors);
    else if (style === 'barcolor') collectColours(plot, options, map, result.barcolors);
    else if (style === 'shape' || style === 'char') collectShapes(id, plot, options, style, map, result.shapes);
    else if (style === 'fill') fills.push([id, plot]);
    else if (['linefill', 'drawing_polyline', 'bar', 'candle'].includes(style) || id.startsWith('__')) continue;
    else {
      const out = makePlot(plot, options, declOverlay, !isObj(raw.indicator) && strategy !== null);
      for (const p of data) {
        const po = isObj(p.options) ? p.options : {};
        const point: PinePlot['data'][number] = { time: map(p.time), value: isNum(p.value) ? p.value : null };
        const c = cleanColor(po.color);
        if (c) point.color = c;
        out.data.push(point);
      }
      result.plots.push(out);
      plotsById.set(id, { plot, out });
      continue;
    }
    plotsById.set(id, { plot });
  }

  for (const [id, fill] of fills) {
    const f = normalizeFill(id, fill, plotsById, map);
    if (f) result.fills.push(f);
  }

  if (strategy) {
    const { report, markers } = buildStrategyReport(strategy, candles, map);
    result.strategy = report;
    result.markers = markers;
  }

  const seen = new Set<string>();
  for (const w of arr(raw.warnings)) {
    if (seen.size >= MAX_WARNINGS) break;
    const t = typeof w === 'string' ? w : isObj(w) ? text(w.message) : '';
    if (t) seen.add(t);
  }
  result.warnings = [...seen];
  return result;
}

function normalizeFill(id: string, fill: Obj, plots: Map<string, { plot: Obj; out?: PinePlot }>, map: TimeMap): PineFill | null {
  const options = isObj(fill.options) ? fill.options : {};
  const ref = (k: 'plot1' | 'plot2') => {
    const v = fill[k] ?? options[k];
    return typeof v === 'string' ? v : isObj(v) && typeof v._plotKey === 'string' ? v._plotKey : isObj(v) ? text(v.title) : '';
  };
  const a = plots.get(ref('plot1'));
  const b = plots.get(ref('plot2'));
  if (!a || !b || !Array.isArray(a.plot.data) || !Array.isArray(b.plot.data)) return null;
  const second = new Map<number, number>();
  for (const p of b.plot.data.filter(isObj)) if (isNum(p.value)) second.set(map(p.time), p.value);
  const colours = new Map<number, string>();
  for (const p of arr(fill.data).filter(isObj)) {
    const po = isObj(p.options) ? p.options : {};
    const c = cleanColor(po.color) || cleanColor(po.top_color) || cleanColor(options.color);
    if (c) colours.set(map(p.time), c);
  }
  const fallback = cleanColor(options.color, 'rgba(41, 98, 255, 0.15)');
  const points: PineFill['points'] = [];
  for (const p of a.plot.data.filter(isObj)) {
    if (!isNum(p.value)) continue;
    const t = map(p.time);
    const other = second.get(t);
    if (other === undefined) continue;
    points.push({ time: t, top: Math.max(p.value, other), bottom: Math.min(p.value, other), color: colours.get(t) ?? fallback });
  }
  if (points.length === 0) return null;
  return {
    title: text(fill.title) || id,
    plot1: text(a.plot.title) || ref('plot1'),
    plot2: text(b.plot.title) || ref('plot2'),
    color: fallback,
    points,
  };
}
