import { describe, expect, it } from 'vitest';
import { bars, candlesAnswer, defer, FakeHost, flush, storeWith } from '../testing/fakeHost';
import type { DrawingRecord } from '../types';
import { UNDO_LIMIT } from './drawingSlice';

const ticker = (thscode: string) => ({ thscode, ticker: thscode, name: thscode, exchange: 'X', asset_type: 'a-share', currency: 'CNY' });
const stored = (id: string, symbol: string): DrawingRecord => ({
  id,
  symbol,
  layout_id: 'default',
  tool_type: 'trend_line',
  points: [{ time: 1, price: 1 }],
  style: { color: '#2962ff', lineWidth: 2, lineStyle: 'solid' },
  locked: false,
  visible: true,
  created_at: 1,
  updated_at: 1,
});

describe('drawing edits and undo', () => {
  it('31 edits leave 30 undo steps; undo and redo write the restored list for the active symbol', () => {
    const host = new FakeHost();
    const store = storeWith(host);
    const s = store.getState();
    for (let i = 0; i < 31; i++) s.addDrawing('trend_line', [{ time: i, price: i }]);
    expect(store.getState().undoStack).toHaveLength(UNDO_LIMIT);
    // The oldest step kept is the list after the first edit.
    expect(store.getState().undoStack[0]).toHaveLength(1);

    store.getState().undoDrawing();
    store.getState().undoDrawing();
    expect(store.getState().drawings).toHaveLength(29);
    store.getState().redoDrawing();
    expect(store.getState().drawings).toHaveLength(30);
    const replaced = host.callsOf('replace_drawings');
    expect(replaced.map((a) => [a.symbol, (a.drawings as unknown[]).length])).toEqual([
      ['300750.SZ', 30],
      ['300750.SZ', 29],
      ['300750.SZ', 30],
    ]);
    s.addDrawing('trend_line', [{ time: 99, price: 1 }]);
    expect(store.getState().redoStack).toEqual([]);
  });

  it.each([
    ['setSymbol', (st: ReturnType<typeof storeWith>) => st.getState().setSymbol(ticker('600519.SH'))],
    ['selectPane', (st: ReturnType<typeof storeWith>) => st.getState().selectPane(1, ticker('600519.SH'))],
    [
      'applySavedLayout',
      (st: ReturnType<typeof storeWith>) => {
        st.setState({ layouts: [{ id: 'lay_1', name: 'L', config: { activeSymbol: ticker('600519.SH') }, updated_at: 1 }] });
        return st.getState().applySavedLayout('lay_1');
      },
    ],
  ])('%s reloads the drawings, note and quotes of the new symbol and forgets the old undo history', async (_n, change) => {
    const host = new FakeHost({
      get_candles: (a) => candlesAnswer(a),
      get_drawings: (a) => [stored(`d_${a.symbol}`, String(a.symbol))],
    });
    const store = storeWith(host);
    await store.getState().loadDrawings();
    store.getState().addDrawing('rectangle', [{ time: 5, price: 5 }]);
    host.calls = [];
    await change(store);
    await flush();
    expect(host.callsOf('get_drawings')).toEqual([{ symbol: '600519.SH' }]);
    expect(host.callsOf('get_symbol_note')).toEqual([{ symbol: '600519.SH' }]);
    expect(host.names()).toContain('poll_snapshots_now');
    const s = store.getState();
    expect(s.drawings.map((d) => d.id)).toEqual(['d_600519.SH']);
    expect([s.undoStack, s.redoStack]).toEqual([[], []]);
    s.undoDrawing();
    s.clearDrawings();
    expect(host.callsOf('replace_drawings')).toEqual([]);
    expect(host.callsOf('clear_drawings')).toEqual([{ symbol: '600519.SH' }]);
  });

  it('an edit made before the reloaded list arrives cannot be undone onto it', async () => {
    let answer: (v: DrawingRecord[]) => void = () => {};
    const host = new FakeHost({ get_drawings: () => new Promise((r) => (answer = r)) });
    const store = storeWith(host);
    const loading = store.getState().loadDrawings();
    store.getState().addDrawing('rectangle', [{ time: 5, price: 5 }]);
    answer([stored('a', '300750.SZ'), stored('b', '300750.SZ')]);
    await loading;
    store.getState().undoDrawing();
    expect(store.getState().drawings.map((d) => d.id)).toEqual(['a', 'b']);
    expect(host.callsOf('replace_drawings')).toEqual([]);
  });
});

describe('pasteDrawing', () => {
  // [case, bars, target, time offset, price offset]; the copied drawing starts at (1e9, 10).
  it.each([
    ['1-minute bars: a step is at least a day', bars(5, 1_700_000_000, 60), undefined, 259_200, 0.14],
    ['weekly bars: three bar steps', bars(5, 1_700_000_000, 604_800), undefined, 3 * 604_800, 0.14],
    ['no bars: the first point price', [], undefined, 259_200, 0.1],
    ['one cheap bar: at least 0.01', bars(1, 1_700_000_000, 86_400, 0.5), undefined, 259_200, 0.01],
    ['to a target point, whole seconds', bars(5), { time: 1_000_000_500.6, price: 50 }, 501, 40],
  ])('%s', async (_n, candles, target, dt, dp) => {
    const host = new FakeHost({ get_candles: (a) => candlesAnswer(a, candles) });
    const store = storeWith(host);
    await store.getState().refreshCandles();
    const s = store.getState();
    const id = s.addDrawing('trend_line', [
      { time: 1_000_000_000, price: 10 },
      { time: 1_000_086_400, price: 12 },
    ]);
    s.copyDrawing(id);
    s.pasteDrawing(target);
    s.pasteDrawing(target);
    const [orig, a, b] = store.getState().drawings;
    for (const copy of [a, b]) {
      expect(copy.id).not.toBe(orig.id);
      expect(copy.points.map((p, i) => p.time - orig.points[i].time)).toEqual([dt, dt]);
      copy.points.forEach((p, i) => expect(p.price - orig.points[i].price).toBeCloseTo(dp, 9));
    }
    expect(store.getState().selectedDrawingId).toBe(b.id);
    expect(store.getState().undoStack).toHaveLength(3);
  });
});

describe('typing into a drawing', () => {
  const note = (): DrawingRecord => ({
    ...stored('n1', '300750.SZ'),
    tool_type: 'text_note',
    style: { color: '#2962ff', lineWidth: 2, lineStyle: 'solid', text: '' },
  });

  it('shows every keystroke at once and keeps the session as one undo step and one save', () => {
    const host = new FakeHost();
    const store = storeWith(host);
    store.setState({ drawings: [note()] });
    const s = () => store.getState();
    for (const text of ['突', '突破', '突破 ', '突破 9']) s().editDrawingText('n1', text);
    expect(s().drawings[0].style.text).toBe('突破 9');
    expect(host.callsOf('upsert_drawing')).toHaveLength(0);
    expect(s().undoStack).toHaveLength(0);
    s().endDrawingTextEdit();
    const saved = host.callsOf('upsert_drawing');
    expect(saved).toHaveLength(1);
    expect((saved[0].drawing as DrawingRecord).style.text).toBe('突破 9');
    expect(s().undoStack).toHaveLength(1);
    s().undoDrawing();
    expect(s().drawings[0].style.text).toBe('');
    // A second end, or a session typed back to where it started, saves nothing more.
    s().endDrawingTextEdit();
    s().editDrawingText('n1', 'x');
    s().editDrawingText('n1', '');
    s().endDrawingTextEdit();
    expect(host.callsOf('upsert_drawing')).toHaveLength(1);
  });

  it('ends the session before any other edit, so each keeps its own undo step', () => {
    const host = new FakeHost();
    const store = storeWith(host);
    store.setState({ drawings: [note()] });
    const s = () => store.getState();
    s().editDrawingText('n1', 'ab');
    s().updateDrawing('n1', { style: { color: '#f23645' } });
    expect(s().undoStack.map((list) => list[0].style.text)).toEqual(['', 'ab']);
    expect(host.callsOf('upsert_drawing').map((a) => (a.drawing as DrawingRecord).style)).toEqual([
      expect.objectContaining({ text: 'ab', color: '#2962ff' }),
      expect.objectContaining({ text: 'ab', color: '#f23645' }),
    ]);
  });

  it('keeps keys it does not know in a stored record through edits', () => {
    const host = new FakeHost();
    const store = storeWith(host);
    const odd = { ...stored('d1', '300750.SZ'), extra_flag: 7, style: { color: '#2962ff', lineWidth: 2, lineStyle: 'solid', arrowHead: 'open' } };
    store.setState({ drawings: [odd as DrawingRecord] });
    store.getState().updateDrawing('d1', { points: [{ time: 2, price: 2 }], style: { color: '#089981' } });
    const [saved] = host.callsOf('upsert_drawing');
    expect(saved.drawing).toMatchObject({ extra_flag: 7, style: { arrowHead: 'open', color: '#089981' } });
  });
});

describe('analytics of moved drawings', () => {
  it('drops the result of a volume drawing whose points moved until the new answer lands', async () => {
    const answer = defer<unknown>();
    const host = new FakeHost({ compute_drawing_analytics: () => answer.promise });
    const store = storeWith(host);
    const frvp = {
      ...stored('f1', '300750.SZ'),
      tool_type: 'frvp',
      points: [
        { time: 1, price: 1 },
        { time: 5, price: 1 },
      ],
    };
    store.setState({ candles: bars(10), drawings: [frvp], drawingAnalytics: { f1: { id: 'f1', kind: 'frvp' } } });
    store.getState().updateDrawing('f1', { style: { color: '#f23645' } });
    expect(store.getState().drawingAnalytics.f1).toBeDefined();
    store.getState().updateDrawing('f1', {
      points: [
        { time: 2, price: 1 },
        { time: 6, price: 1 },
      ],
    });
    expect(store.getState().drawingAnalytics.f1).toBeUndefined();
    answer.resolve([{ id: 'f1', kind: 'frvp', frvp: null }]);
    await flush();
    expect(store.getState().drawingAnalytics.f1).toBeDefined();
  });
});
