import { describe, expect, it } from 'vitest';
import type { DrawingAnalyticsResult, DrawingPoint, DrawingRecord } from '../../types';
import { bars as fakeBars, FakeHost, storeWith } from '../../testing/fakeHost';
import { STORED_TOOLS } from '../catalog';
import { drawingRecord } from '../recordFixture';
import { fakePane } from '../pointer/fakePane';
import { hitTestItems } from './hitTest';
import { buildItems, type ItemSource, type PaneMapper, type RenderItem } from './items';
import { paintItem } from './paint';
import { paintContext } from './paintContext';
import { formatPrice, setPaintArea, withAlpha } from './paintKit';
import { estimateTextWidth, layoutText } from './textLayout';

// Time t at x = t, price p at y = 300 - 10 p; prices above 30 or below -10 are off the scale.
const map: PaneMapper = {
  timeToX: (t) => t,
  priceToY: (p) => (p > 30 || p < -10 ? null : 300 - 10 * p),
  yToPrice: (y) => (300 - y) / 10,
};
const rec = (id: string, tool: string, points: DrawingPoint[], over: Partial<DrawingRecord> = {}): DrawingRecord =>
  drawingRecord({ id, symbol: 'X', tool_type: tool, points, ...over });
const src = (drawings: DrawingRecord[], over: Partial<ItemSource> = {}): ItemSource => ({
  drawings,
  selectedId: null,
  editingTextId: null,
  allVisible: true,
  draftTool: 'crosshair',
  draftPoints: [],
  measurePoints: [],
  ...over,
});
const items = (drawings: DrawingRecord[], over: Partial<ItemSource> = {}) => buildItems(src(drawings, over), map, estimateTextWidth);
const pt = (time: number, price: number) => ({ time, price });

describe('building the items', () => {
  it('skips a drawing that cannot be mapped whole and keeps the others', () => {
    const out = items([
      rec('off', 'trend_line', [pt(10, 5), pt(50, 31)]), // second point above the scale
      rec('short', 'trend_line', [pt(10, 5)]), // a point missing (older store)
      rec('broken', 'rectangle', [pt(10, 5), { time: 20 } as DrawingPoint]),
      rec('none', 'horizontal_line', null as unknown as DrawingPoint[]),
      rec('ok', 'trend_line', [pt(10, 5), pt(50, 8)]),
      rec('hidden', 'trend_line', [pt(10, 5), pt(50, 8)], { visible: false }),
    ]);
    expect(out.map((i) => i.id)).toEqual(['ok']);
    expect(out[0].screenPoints).toEqual([
      { x: 10, y: 250 },
      { x: 50, y: 220 },
    ]);
  });

  it('keeps an unknown tool as an item without a figure, and shows its handles when selected', () => {
    const [item] = items([rec('u', 'laser_beam', [pt(10, 5)])], { selectedId: 'u' });
    expect(item).toMatchObject({ tool_type: 'laser_beam', selected: true });
    const ctx = recorder();
    paint(ctx, item);
    expect(ctx.calls.filter((c) => c === 'arc')).toHaveLength(1); // the handle only
  });

  it('hides stored drawings with hide-all but still shows the draft and the ruler, which are never hit', () => {
    const out = items([rec('a', 'trend_line', [pt(10, 5), pt(50, 8)])], {
      allVisible: false,
      draftTool: 'rectangle',
      draftPoints: [pt(10, 5), pt(30, 9)],
      measurePoints: [pt(60, 5), pt(80, 9)],
    });
    expect(out.map((i) => [i.id, i.tool_type, i.selected])).toEqual([
      ['__draft__', 'rectangle', true],
      ['__measure__', 'measure', false],
    ]);
    expect(hitTestItems(out, 10, 250)).toBeNull();
    expect(hitTestItems(out, 70, 270)).toBeNull();
  });

  it('boxes a text note by its text, at least 48 px wide, the first line centred on the point', () => {
    const [item] = items([rec('t', 'text_note', [pt(100, 10)], { style: { color: '#2962ff', lineWidth: 2, lineStyle: 'solid', text: '   ' } })]);
    expect(item.text).toMatchObject({ placeholder: true, lines: ['添加文字'], size: 20, lineHeight: 26 });
    expect(item.bounds).toEqual({ left: 100, top: 200 - 13 - 5, right: 100 + 96, bottom: 200 - 18 + 36 });
    const tiny = layoutText({ text: 'a', fontSize: 4 }, 0, 0, estimateTextWidth);
    expect([tiny.size, tiny.width]).toEqual([10, 48]);
  });

  it('wraps text at 320 px, character by character, keeping empty lines', () => {
    const t = layoutText({ text: `${'字'.repeat(20)}\n\nab`, fontSize: 20, wordWrap: true }, 0, 0, estimateTextWidth);
    expect(t.lines).toEqual(['字'.repeat(16), '字'.repeat(4), '', 'ab']);
    expect(t.height).toBe(4 * 26 + 10);
  });
});

describe('hit testing', () => {
  const at = (drawing: DrawingRecord, x: number, y: number, tolerance = 8) => hitTestItems(items([drawing]), x, y, tolerance);
  it.each([
    ['a point before the drawing', rec('a', 'trend_line', [pt(10, 5), pt(50, 8)]), 14, 252, 0],
    ['the segment', rec('a', 'trend_line', [pt(10, 5), pt(50, 8)]), 30, 235 + 6, null],
    ['beside the segment', rec('a', 'trend_line', [pt(10, 5), pt(50, 8)]), 30, 235 + 9, undefined],
    ['a ray beyond its second point', rec('a', 'ray', [pt(10, 5), pt(20, 5)]), 150, 252, null],
    ['a ray behind its start', rec('a', 'ray', [pt(10, 5), pt(20, 5)]), 0, 250, undefined],
    ['an extended line both ways', rec('a', 'extended_line', [pt(100, 5), pt(110, 5)]), 10, 250, null],
    ['a horizontal line anywhere along it', rec('a', 'horizontal_line', [pt(10, 5)]), 900, 256, 0],
    ['a horizontal ray not before its start', rec('a', 'horizontal_ray', [pt(100, 5)]), 90, 250, undefined],
    ['a vertical line', rec('a', 'vertical_line', [pt(100, 5)]), 106, 20, 0],
    ['a fib retracement over 180 px', rec('a', 'fib_retracement', [pt(10, 5), pt(60, 10)]), 185, 230, null],
    ['a fib retracement past 180 px', rec('a', 'fib_retracement', [pt(10, 5), pt(60, 10)]), 200, 230, undefined],
    ['inside a rectangle', rec('a', 'rectangle', [pt(10, 5), pt(60, 10)]), 30, 230, null],
    ['an up arrow within 14 px', rec('a', 'arrow_up', [pt(100, 5)]), 108, 258, 0],
    ['a price label to its right', rec('a', 'price_label', [pt(100, 5)]), 240, 260, 0],
    ['a circle set within its radius', rec('a', 'fib_circles', [pt(100, 5), pt(130, 5)]), 100, 214, null],
    ['a long position box', rec('a', 'long_position', [pt(100, 10), pt(200, 16), pt(200, 7)]), 180, 225, null],
    ['a highlighter within 12 px', rec('a', 'highlighter', [pt(10, 5), pt(90, 5)]), 50, 261, null],
    ['a brush has no anchor handles', rec('a', 'brush', [pt(10, 5), pt(90, 5)]), 10, 250, null],
  ])('%s', (_name, d, x, y, anchor) => {
    const hit = at(d, x, y);
    if (anchor === undefined) expect(hit).toBeNull();
    else expect(hit).toEqual({ id: 'a', anchorIndex: anchor });
  });

  it('finds the last painted drawing first', () => {
    const a = rec('a', 'rectangle', [pt(10, 5), pt(60, 10)]);
    const b = rec('b', 'rectangle', [pt(20, 6), pt(70, 12)]);
    expect(hitTestItems(items([a, b]), 40, 230)?.id).toBe('b');
  });
});

describe('shared drawing functions', () => {
  it.each([
    [Number.NaN, '--'],
    [undefined, '--'],
    [1234.5, '1,234.50'],
    [-98765.432, '-98,765.43'],
    [12.345, '12.35'],
    [0.12345, '0.1235'],
  ])('formatPrice(%s) is %s', (v, text) => expect(formatPrice(v)).toBe(text));

  it.each([
    [5, 1.08537, '1.08537'],
    [3, 151.237, '151.237'],
    [3, 1234.5678, '1,234.568'],
    [2, 0.12345, '0.1235'],
  ])('while a pane of %d-decimal prices paints, formatPrice(%s) is %s', (decimals, v, text) => {
    setPaintArea({ width: 100, height: 100 }, decimals);
    try {
      expect(formatPrice(v)).toBe(text);
    } finally {
      setPaintArea(null);
    }
    expect(formatPrice(1.08537)).toBe('1.09');
  });

  it.each([
    ['#2962ff', 0.5, 'rgba(41, 98, 255, 0.5)'],
    ['#f0A', 1, 'rgba(255, 0, 170, 1)'],
    ['red', 0.2, 'rgba(41, 98, 255, 0.2)'],
  ])('withAlpha(%s, %d)', (c, a, out) => expect(withAlpha(c, a)).toBe(out));
});

// A canvas that records what is drawn.
function recorder() {
  const calls: string[] = [];
  const styles: string[] = [];
  const texts: string[] = [];
  const ctx = new Proxy(
    {},
    {
      get(_t, key) {
        if (key === 'measureText') return (s: string) => ({ width: s.length * 6 });
        return (...args: unknown[]) => {
          calls.push(String(key));
          if (key === 'fillText') texts.push(String(args[0]));
        };
      },
      set(_t, key, value) {
        if (key === 'strokeStyle' || key === 'fillStyle') styles.push(String(value));
        return true;
      },
    },
  ) as unknown as CanvasRenderingContext2D;
  return { ctx, calls, styles, texts };
}

const bars = Array.from({ length: 40 }, (_, i) => ({ ts: i * 10, open: 5, high: 7, low: 3, close: 6, volume: 100, trade_date: '' }));
function paint({ ctx }: { ctx: CanvasRenderingContext2D }, item: RenderItem, analytics?: DrawingAnalyticsResult) {
  const memo = new Map<string, unknown>();
  paintItem(
    paintContext(ctx, { width: 800, height: 400 }, item, {
      bars,
      map,
      analytics,
      visibleTimes: null,
      memo: <T>(k: string, f: () => T) => (memo.has(k) ? (memo.get(k) as T) : (memo.set(k, f()).get(k) as T)),
    }),
  );
}

describe('painting', () => {
  it('paints every stored tool from its points without failing', () => {
    for (const t of STORED_TOOLS) {
      const n = t.clicks > 0 ? Math.max(t.clicks, t.id.endsWith('_position') ? 3 : 1) : 4;
      const points = Array.from({ length: n }, (_, i) => pt(40 + i * 60, 5 + ((i * 7) % 9)));
      const [item] = items([rec('a', t.id, points, { style: { color: '#2962ff', lineWidth: 2, lineStyle: 'dashed', text: 'x' } })], { selectedId: 'a' });
      const ctx = recorder();
      paint(ctx, item);
      expect(ctx.calls.length, t.id).toBeGreaterThan(2);
    }
  });

  it('paints nothing for a zero-length ray or an extended line under half a pixel', () => {
    for (const tool of ['ray', 'extended_line']) {
      const [item] = items([rec('a', tool, [pt(40, 5), pt(40.2, 5)])]);
      const ctx = recorder();
      paint(ctx, item);
      expect(
        ctx.calls.filter((c) => c === 'stroke'),
        tool,
      ).toHaveLength(tool === 'ray' ? 1 : 0);
      const [none] = items([rec('a', tool, [pt(40, 5), pt(40, 5)])]);
      const still = recorder();
      paint(still, none);
      expect(
        still.calls.filter((c) => c === 'stroke'),
        tool,
      ).toHaveLength(0);
    }
  });

  it('labels a retracement level with its price, and draws an anchored VWAP in amber when the colour is the default blue', () => {
    const [fib] = items([rec('a', 'fib_retracement', [pt(40, 5), pt(100, 10)])]);
    const ctx = recorder();
    paint(ctx, fib);
    expect(ctx.texts).toEqual(['0 (10.00)', '0.236 (8.82)', '0.382 (8.09)', '0.5 (7.50)', '0.618 (6.91)', '0.786 (6.07)', '1 (5.00)']);
    const [vwap] = items([rec('v', 'anchored_vwap', [pt(100, 5)])]);
    const v = recorder();
    paint(v, vwap);
    expect(v.styles).toContain('#f59e0b');
  });

  it('shows the back end profile of a volume drawing once it has arrived, the page-side one until then', () => {
    const [frvp] = items([rec('f', 'frvp', [pt(40, 5), pt(200, 5)])]);
    const page = recorder();
    paint(page, frvp);
    expect(page.texts.join()).toContain('POC');
    const bin = { priceLow: 4, priceHigh: 6, priceMid: 5, upVolume: 10, downVolume: 5, totalVolume: 15 };
    const backEnd = { bins: [bin], pocPrice: 5, pocVolume: 15, vahPrice: 6, valPrice: 4, totalVolume: 15, minPrice: 4, maxPrice: 6 };
    const ctx = recorder();
    paint(ctx, frvp, { id: 'f', kind: 'frvp', frvp: backEnd });
    expect(ctx.texts).toEqual(['POC 5.00']);
    expect(page.texts).not.toEqual(ctx.texts);
  });

  it('paints nothing for the note being edited in place', () => {
    const [note] = items([rec('t', 'text_note', [pt(40, 5)], { style: { color: '#2962ff', lineWidth: 2, lineStyle: 'solid', text: 'hi' } })], {
      editingTextId: 't',
      selectedId: 't',
    });
    const ctx = recorder();
    paint(ctx, note);
    expect(ctx.calls).toEqual([]);
  });
});

describe('painting only what shows', () => {
  it('skips a boxed drawing far off the pane but still paints a ray crossing it from off the pane', () => {
    const off = recorder();
    const [box] = items([rec('r', 'rectangle', [pt(-900, 5), pt(-600, 8)])]);
    setPaintArea({ width: 800, height: 400 });
    try {
      paint(off, box);
      expect(off.calls).toEqual([]);
      const [ray] = items([rec('y', 'ray', [pt(-900, 5), pt(-880, 5)])]);
      const ctx = recorder();
      paint(ctx, ray);
      expect(ctx.calls.filter((c) => c === 'stroke')).toHaveLength(1);
      // A ray that never enters the pane strokes nothing.
      const [away] = items([rec('z', 'ray', [pt(-900, 5), pt(-920, 5)])]);
      const none = recorder();
      paint(none, away);
      expect(none.calls.filter((c) => c === 'stroke')).toHaveLength(0);
    } finally {
      setPaintArea(null);
    }
  });
});

describe('the primitive', () => {
  it('paints a dragged volume drawing from the page side, its stored result once dropped back', () => {
    const host = new FakeHost();
    const store = storeWith(host);
    const candles = fakeBars(20);
    store.setState({ candles });
    const pane = fakePane(store, candles);
    try {
      const frvp = rec('f1', 'frvp', [pt(candles[2].time, 12), pt(candles[8].time, 12)]);
      const bin = { priceLow: 4, priceHigh: 6, priceMid: 5, upVolume: 10, downVolume: 5, totalVolume: 15 };
      const result = {
        id: 'f1',
        kind: 'frvp',
        frvp: { bins: [bin], pocPrice: 5, pocVolume: 15, vahPrice: 6, valPrice: 4, totalVolume: 15, minPrice: 4, maxPrice: 6 },
      };
      const base = pane.drawings.currentState();
      pane.drawings.setStoreState({ ...base, drawings: [frvp], analyticsMap: { f1: result } });
      const texts = () => {
        const r = recorder();
        const target = { useMediaCoordinateSpace: (f: (s: unknown) => void) => f({ context: r.ctx, mediaSize: { width: 800, height: 400 } }) };
        pane.drawings
          .paneViews()[0]
          .renderer()
          ?.draw(target as never);
        return r.texts;
      };
      expect(texts()).toEqual(['POC 5.00']);
      pane.drawings.setGesture({ drawings: [{ ...frvp, points: [pt(candles[3].time, 12), pt(candles[9].time, 12)] }] });
      expect(texts()).not.toEqual(['POC 5.00']);
      pane.drawings.setGesture({});
      expect(texts()).toEqual(['POC 5.00']);
    } finally {
      pane.dispose();
    }
  });
});
