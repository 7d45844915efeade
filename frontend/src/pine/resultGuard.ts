// The worker runs untrusted code, so what it posts is checked field by field before the
// page keeps it: known fields only, texts as texts (cut to length), numbers finite,
// colours through `safeColor`, lists capped.

import type { PineInputMeta, PineRunResult, PineTable, PineTableCell, StrategyReport } from './pineTypes';
import { safeColor, safeColorOrNa } from './safeColor';

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => !!v && typeof v === 'object' && !Array.isArray(v);

export const LIMITS = {
  text: 4096,
  list: 200_000,
  plots: 256,
  objects: 2_000,
  tableCells: 10_000,
  warnings: 30,
};

const str = (v: unknown, fallback = ''): string => (typeof v === 'string' ? v.slice(0, LIMITS.text) : fallback);
const optStr = (v: unknown): string | undefined => (typeof v === 'string' && v !== '' ? v.slice(0, LIMITS.text) : undefined);
const num = (v: unknown, fallback = 0): number => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);
const optNum = (v: unknown): number | undefined => (typeof v === 'number' && Number.isFinite(v) ? v : undefined);
const list = (v: unknown, cap = LIMITS.list): Obj[] => (Array.isArray(v) ? v.slice(0, cap).filter(isObj) : []);
const oneOf = <T extends string>(v: unknown, allowed: readonly T[], fallback: T): T => (allowed.includes(v as T) ? (v as T) : fallback);

const BLUE = '#2962ff';
const STYLES = ['line', 'linebr', 'stepline', 'steplinebr', 'histogram', 'columns', 'circles', 'cross', 'area', 'areabr', 'hline'] as const;

function withOptional<T extends object>(target: T, entries: [string, unknown][]): T {
  for (const [k, v] of entries) if (v !== undefined) (target as Record<string, unknown>)[k] = v;
  return target;
}

function inputMeta(m: Obj, i: number): PineInputMeta {
  const options = Array.isArray(m.options)
    ? m.options
        .slice(0, 500)
        .filter((o) => typeof o === 'string' || (typeof o === 'number' && Number.isFinite(o)))
        .map((o) => (typeof o === 'string' ? o.slice(0, LIMITS.text) : o))
    : undefined;
  const defval = m.defval;
  const safeDefault = typeof defval === 'string' ? defval.slice(0, LIMITS.text) : typeof defval === 'number' || typeof defval === 'boolean' ? defval : null;
  return withOptional(
    {
      id: str(m.id) || `in_${i}`,
      name: str(m.name),
      title: str(m.title) || str(m.id) || `in_${i}`,
      type: str(m.type) || 'float',
      defval: safeDefault,
    } as PineInputMeta,
    [
      ['varId', optStr(m.varId)],
      ['group', optStr(m.group)],
      ['inline', optStr(m.inline)],
      ['tooltip', optStr(m.tooltip)],
      ['minval', optNum(m.minval)],
      ['maxval', optNum(m.maxval)],
      ['step', optNum(m.step)],
      ['options', options as (string | number)[] | undefined],
    ],
  );
}

function cell(c: Obj): PineTableCell {
  const out: PineTableCell = { text: str(c.text) };
  withOptional(out as unknown as Obj, [
    ['width', optNum(c.width)],
    ['height', optNum(c.height)],
    ['text_color', c.text_color === undefined ? undefined : safeColor(c.text_color, '#e2e8f0')],
    ['bgcolor', c.bgcolor === undefined ? undefined : safeColorOrNa(c.bgcolor)],
    ['text_halign', optStr(c.text_halign)],
    ['text_valign', optStr(c.text_valign)],
    ['text_size', optStr(c.text_size)],
    ['tooltip', optStr(c.tooltip)],
  ]);
  if (isObj(c._merge_parent)) {
    const p = c._merge_parent;
    out._merge_parent = {
      row: Math.max(0, Math.floor(num(p.row))),
      col: Math.max(0, Math.floor(num(p.col))),
      rowspan: Math.min(1000, Math.max(1, Math.floor(num(p.rowspan, 1)))),
      colspan: Math.min(1000, Math.max(1, Math.floor(num(p.colspan, 1)))),
    };
  }
  if (c._merged === true) out._merged = true;
  return out;
}

function table(t: Obj): PineTable {
  let budget = LIMITS.tableCells;
  const cells = (Array.isArray(t.cells) ? t.cells : []).slice(0, 1000).map((row) => {
    const r = list(row, Math.max(0, budget)).map(cell);
    budget -= r.length;
    return r;
  });
  return {
    id: num(t.id),
    position: str(t.position, 'top_right').slice(0, 32) || 'top_right',
    columns: Math.max(0, Math.floor(num(t.columns))),
    rows: Math.max(0, Math.floor(num(t.rows))),
    bgcolor: safeColorOrNa(t.bgcolor),
    frame_color: safeColorOrNa(t.frame_color),
    border_color: safeColorOrNa(t.border_color),
    frame_width: num(t.frame_width, 1),
    border_width: num(t.border_width, 1),
    cells,
  };
}

function report(s: Obj): StrategyReport {
  const figures = [
    'initialCapital',
    'finalEquity',
    'netProfit',
    'netProfitPct',
    'buyHoldPct',
    'maxDrawdown',
    'maxDrawdownPct',
    'totalClosedTrades',
    'winningTrades',
    'losingTrades',
    'winRatePct',
    'profitFactor',
    'totalCommission',
    'openPositionSize',
    'openProfit',
    'sharpeRatio',
    'sortinoRatio',
    'avgWinningTrade',
    'avgLosingTrade',
    'avgBarsInTrade',
  ] as const;
  const out = Object.fromEntries(figures.map((k) => [k, num(s[k])])) as unknown as StrategyReport;
  withOptional(out as unknown as Obj, [
    ['commissionType', optStr(s.commissionType)],
    ['defaultQtyType', optStr(s.defaultQtyType)],
    ['commissionValue', optNum(s.commissionValue)],
    ['defaultQtyValue', optNum(s.defaultQtyValue)],
    ['slippage', optNum(s.slippage)],
    ['pyramiding', optNum(s.pyramiding)],
  ]);
  out.equityCurve = list(s.equityCurve).map((p) => ({
    time: num(p.time),
    equity: num(p.equity),
    returnPct: num(p.returnPct),
    drawdownPct: num(p.drawdownPct),
    buyHoldPct: num(p.buyHoldPct),
  }));
  out.trades = list(s.trades).map((t, i) =>
    withOptional(
      {
        id: Math.floor(num(t.id, i + 1)),
        orderId: str(t.orderId),
        side: oneOf(t.side, ['buy', 'sell'] as const, 'buy'),
        time: num(t.time),
        price: num(t.price),
        qty: num(t.qty),
        commission: num(t.commission),
        comment: str(t.comment),
      },
      [['pnl', optNum(t.pnl)]],
    ),
  );
  return out;
}

export const CAP_NOTE_PREFIX = '超出上限';

// The note for a list cut at its cap: what the user is told was left out.
export function capNote(what: string, total: number, cap: number): string {
  return `${CAP_NOTE_PREFIX}：脚本共有 ${total} 条${what}，只显示前 ${cap} 条，已省略 ${total - cap} 条`;
}

// The checked result, or null when the message holds no result object.
export function guardPineResult(v: unknown): PineRunResult | null {
  if (!isObj(v)) return null;
  const notes: string[] = [];
  for (const [key, what] of [
    ['plots', '序列'],
    ['fills', '填充'],
  ] as const) {
    const all = v[key];
    if (Array.isArray(all) && all.length > LIMITS.plots) notes.push(capNote(what, all.length, LIMITS.plots));
  }
  const timeColor = (p: Obj) => ({ time: num(p.time), color: safeColor(p.color, '') });
  return {
    title: str(v.title),
    shortTitle: str(v.shortTitle),
    overlay: v.overlay === true,
    inputMetas: list(v.inputMetas, 500).map(inputMeta),
    plots: list(v.plots, LIMITS.plots).map((p) =>
      withOptional(
        {
          title: str(p.title),
          color: safeColor(p.color, BLUE),
          pane: oneOf(p.pane, ['main', 'sub'] as const, 'sub'),
          style: oneOf(p.style, STYLES, 'line'),
          lineWidth: num(p.lineWidth, 1),
          lineStyle: oneOf(p.lineStyle, ['solid', 'dashed', 'dotted'] as const, 'solid'),
          data: list(p.data).map((d) =>
            withOptional({ time: num(d.time), value: optNum(d.value) ?? null }, [
              ['color', d.color === undefined ? undefined : safeColor(d.color, '') || undefined],
            ]),
          ),
        },
        [['display', optStr(p.display)]],
      ),
    ),
    fills: list(v.fills, LIMITS.plots).map((f) => ({
      title: str(f.title),
      plot1: str(f.plot1),
      plot2: str(f.plot2),
      color: safeColor(f.color, 'rgba(41, 98, 255, 0.15)'),
      points: list(f.points).map((p) => ({ time: num(p.time), top: num(p.top), bottom: num(p.bottom), color: safeColor(p.color, 'rgba(41, 98, 255, 0.15)') })),
    })),
    bgcolors: list(v.bgcolors)
      .map(timeColor)
      .filter((p) => p.color),
    barcolors: list(v.barcolors)
      .map(timeColor)
      .filter((p) => p.color),
    shapes: list(v.shapes).map((s) => {
      const color = safeColor(s.color, BLUE);
      return withOptional(
        {
          title: str(s.title),
          time: num(s.time),
          location: str(s.location, 'AboveBar').slice(0, 32),
          shape: str(s.shape, 'shape_xcross').slice(0, 64),
          color,
          text: str(s.text),
          textcolor: safeColor(s.textcolor, color),
          size: str(s.size, 'small').slice(0, 16),
        },
        [['char', typeof s.char === 'string' ? s.char.slice(0, 8) : undefined]],
      );
    }),
    lines: list(v.lines, LIMITS.objects).map((l) => ({
      id: num(l.id),
      x1: num(l.x1, NaN),
      y1: num(l.y1, NaN),
      x2: num(l.x2, NaN),
      y2: num(l.y2, NaN),
      xloc: str(l.xloc, 'bar_index').slice(0, 32),
      extend: str(l.extend, 'none').slice(0, 32),
      color: safeColor(l.color, BLUE),
      style: str(l.style, 'solid').slice(0, 32),
      width: num(l.width, 1),
    })),
    labels: list(v.labels, LIMITS.objects).map((l) =>
      withOptional(
        {
          id: num(l.id),
          x: num(l.x, NaN),
          y: num(l.y, NaN),
          text: str(l.text),
          xloc: str(l.xloc, 'bar_index').slice(0, 32),
          yloc: str(l.yloc, 'price').slice(0, 32),
          color: safeColor(l.color, BLUE),
          style: str(l.style, 'label_down').slice(0, 48),
          textcolor: safeColor(l.textcolor, '#ffffff'),
          size: str(l.size, 'normal').slice(0, 16),
        },
        [
          ['textalign', optStr(l.textalign)],
          ['tooltip', optStr(l.tooltip)],
        ],
      ),
    ),
    boxes: list(v.boxes, LIMITS.objects).map((b) =>
      withOptional(
        {
          id: num(b.id),
          left: num(b.left, NaN),
          top: num(b.top, NaN),
          right: num(b.right, NaN),
          bottom: num(b.bottom, NaN),
          xloc: str(b.xloc, 'bar_index').slice(0, 32),
          border_color: safeColorOrNa(b.border_color, BLUE),
          border_style: str(b.border_style, 'solid').slice(0, 32),
          border_width: num(b.border_width, 1),
          bgcolor: safeColorOrNa(b.bgcolor),
          text: str(b.text),
          text_color: safeColor(b.text_color, '#ffffff'),
          text_size: str(b.text_size, 'normal').slice(0, 16),
        },
        [
          ['extend', optStr(b.extend)],
          ['text_halign', optStr(b.text_halign)],
          ['text_valign', optStr(b.text_valign)],
        ],
      ),
    ),
    tables: list(v.tables, 64).map(table),
    markers: list(v.markers).map((m) => {
      const buy = m.position !== 'aboveBar';
      return {
        time: num(m.time),
        position: buy ? ('belowBar' as const) : ('aboveBar' as const),
        shape: buy ? ('arrowUp' as const) : ('arrowDown' as const),
        color: safeColor(m.color, buy ? '#089981' : '#f23645'),
        text: str(m.text).slice(0, 256),
      };
    }),
    strategy: isObj(v.strategy) ? report(v.strategy) : null,
    warnings: [...notes, ...(Array.isArray(v.warnings) ? v.warnings : []).filter((w): w is string => typeof w === 'string')]
      .slice(0, LIMITS.warnings)
      .map((w) => w.slice(0, LIMITS.text)),
  };
}
