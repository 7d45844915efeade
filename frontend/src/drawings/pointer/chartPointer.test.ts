import { afterEach, describe, expect, it } from 'vitest';
import { bars, FakeHost, storeWith } from '../../testing/fakeHost';
import type { DrawingRecord } from '../../types';
import { drawingRecord } from '../recordFixture';
import { BAR_PX, fakePane, type FakeOptions } from './fakePane';

const DAY = 86_400;
let cleanup: (() => void)[] = [];
afterEach(() => {
  for (const c of cleanup) c();
  cleanup = [];
});

// 20 daily bars: bar i closes at 10 + i (high + 1, low - 1).
function setup(o: FakeOptions = {}, count = 20) {
  const host = new FakeHost();
  const store = storeWith(host);
  const candles = bars(count);
  store.setState({ candles });
  const f = fakePane(store, candles, o);
  cleanup.push(f.dispose);
  const s = () => store.getState();
  const saves = () => host.callsOf('upsert_drawing').length;
  return { host, store, candles, s, saves, ...f };
}

const stored = drawingRecord;

describe('placing drawings', () => {
  it('adds a multi-click tool on its last click, showing the draft and the count until then', () => {
    const t = setup();
    t.s().setActiveTool('parallel_channel');
    t.click(2, 12);
    t.click(8, 18);
    expect(t.s().drawings).toHaveLength(0);
    expect(t.drawings.currentState().draftPoints).toHaveLength(2);
    expect(t.events.counts.at(-1)).toBe(2);
    t.click(8, 22);
    const [d] = t.s().drawings;
    expect(d.tool_type).toBe('parallel_channel');
    expect(d.points.map((p) => p.price)).toEqual([12, 18, 22]);
    expect(d.points[0].time).toBe(t.candles[2].time);
    expect(t.s().activeTool).toBe('crosshair');
    expect(t.drawings.currentState().draftPoints).toHaveLength(0);
  });

  it('finishes a path on a double-click without repeating its last vertex', () => {
    const t = setup();
    t.s().setActiveTool('path');
    t.click(2, 12);
    t.click(6, 16);
    // A double-click: two presses on one place, then the dblclick event.
    t.click(10, 14);
    t.click(10, 14, { detail: 2 });
    t.pointer.doubleClick(t.ev(t.at(10, 14)) as unknown as MouseEvent);
    const [d] = t.s().drawings;
    expect(d.points.map((p) => p.price)).toEqual([12, 16, 14]);
  });

  it('finishes a path with Enter only once two vertices are placed', () => {
    const t = setup();
    t.s().setActiveTool('path');
    t.click(2, 12);
    expect(t.pointer.finishPath()).toBe(false);
    t.click(6, 16);
    expect(t.pointer.finishPath()).toBe(true);
    expect(t.s().drawings[0].points).toHaveLength(2);
  });

  it('places a long position at 10 with its target at 10.6 and stop at 9.7, 8 % of the span later', () => {
    const t = setup({}, 100);
    t.s().setActiveTool('long_position');
    t.click(50, 10);
    const [entry, target, stop] = t.s().drawings[0].points;
    expect(entry).toEqual({ time: t.candles[50].time, price: 10 });
    expect(target.price).toBeCloseTo(10.6, 9);
    expect(stop.price).toBeCloseTo(9.7, 9);
    expect(target.time - entry.time).toBe(Math.round(0.08 * 99 * DAY));
  });

  it('opens the in-place editor on a new text note and stays in drawing mode when asked', () => {
    const t = setup();
    t.s().setActiveTool('text_note');
    t.click(4, 14);
    const note = t.s().drawings[0];
    expect(note.style).toMatchObject({ fontSize: 20, text: '' });
    expect(t.s().editingTextId).toBe(note.id);

    t.s().toggleStayInDrawingMode();
    t.s().setActiveTool('arrow_up');
    t.click(3, 13);
    t.click(5, 13);
    expect(t.s().drawings.filter((d) => d.tool_type === 'arrow_up')).toHaveLength(2);
    expect(t.s().activeTool).toBe('arrow_up');
    expect(t.s().drawings[1].style.color).toBe('#089981');
  });

  it('creates no stroke from a press that never moves 5 px, and samples every 5 px', () => {
    const t = setup();
    t.s().setActiveTool('brush');
    const down = t.press(4, 14);
    expect(down.stopped).toBe(true);
    t.move(4.3, 14.2); // 3 px right, 2 px up
    t.release(4.3, 14.2);
    expect(t.s().drawings).toHaveLength(0);
    expect(t.saves()).toBe(0);

    t.press(4, 14);
    for (const bar of [4.2, 4.6, 4.9, 5.2, 6]) t.move(bar, 14);
    t.release(6, 14);
    const [stroke] = t.s().drawings;
    expect(stroke.tool_type).toBe('brush');
    // 4, then 4.6 (6 px on), 5.2 (6 px on) and 6 (8 px on); 4.2 and 4.9 are too near the last sample.
    expect(stroke.points.map((p) => p.time)).toEqual([4, 4.6, 5.2, 6].map((b) => Math.round(t.candles[0].time + b * 86_400)));
    expect(stroke.style).toMatchObject({ color: '#2962ff', lineWidth: 2 });
  });

  it('ignores presses on the price axis and the time axis where they really are', () => {
    // The price scale on the left, 70 px wide: its strip takes no points, the right edge does.
    const t = setup({ leftScale: 70 });
    t.s().setActiveTool('horizontal_line');
    t.pointer.pointerDown(t.ev({ clientX: 30, clientY: 150 }));
    expect(t.s().drawings).toHaveLength(0);
    t.s().setActiveTool('horizontal_line');
    t.pointer.pointerDown(t.ev({ clientX: 800 - 30, clientY: 150 }));
    expect(t.s().drawings).toHaveLength(1);
    t.s().setActiveTool('horizontal_line');
    t.pointer.pointerDown(t.ev({ clientX: 300, clientY: 374 + 10 }));
    expect(t.s().drawings).toHaveLength(1);
  });

  it('measures between two clicks and returns to the crosshair', () => {
    const t = setup();
    t.s().setActiveTool('measure');
    t.click(2, 12);
    expect(t.pointer.measure).toHaveLength(1);
    expect(t.events.counts.at(-1)).toBe(1);
    t.click(6, 16);
    expect(t.s().activeTool).toBe('crosshair');
    expect(t.pointer.measure).toHaveLength(0);
    expect(t.s().drawings).toHaveLength(0);
  });
});

describe('zoom box', () => {
  it('shows the one enclosed bar from one before to five after, sets the flag and returns to the crosshair', () => {
    const t = setup();
    t.s().setActiveTool('zoom_box');
    t.press(7.6, 20);
    t.move(8.4, 15);
    t.release(8.4, 15);
    expect(t.visibleRange()).toEqual({ from: 7, to: 13 });
    expect(t.events.zoomed).toEqual([true]);
    expect(t.s().activeTool).toBe('crosshair');
    expect(t.options().handleScroll).toMatchObject({ pressedMouseMove: true });
  });
});

describe('dragging', () => {
  const line = (over: Partial<DrawingRecord> = {}) =>
    stored({
      points: [
        { time: bars(20)[4].time, price: 14 },
        { time: bars(20)[12].time, price: 20 },
      ],
      ...over,
    });

  it('saves nothing for a drag that ends where it started', () => {
    const t = setup();
    t.store.setState({ drawings: [line()] });
    t.press(8, 17); // on the segment
    t.move(10, 19);
    t.move(8, 17);
    t.release(8, 17);
    expect(t.saves()).toBe(0);
    expect(t.s().undoStack).toHaveLength(0);
  });

  it('saves a move of one bar once, moving every point by one bar', () => {
    const t = setup();
    t.store.setState({ drawings: [line()] });
    t.press(8, 17);
    t.move(8.5, 17);
    t.move(9, 17);
    expect(t.saves()).toBe(0); // the store is untouched while dragging
    expect(t.drawings.currentState().drawings[0].points[0].time).toBe(t.candles[5].time);
    t.release(9, 17);
    expect(t.saves()).toBe(1);
    expect(t.s().drawings[0].points).toEqual([
      { time: t.candles[5].time, price: 14 },
      { time: t.candles[13].time, price: 20 },
    ]);
  });

  it('moves a grabbed point alone', () => {
    const t = setup();
    t.store.setState({ drawings: [line()] });
    t.press(12, 20);
    t.move(15, 22);
    t.release(15, 22);
    expect(t.s().drawings[0].points).toEqual([
      { time: t.candles[4].time, price: 14 },
      { time: t.candles[15].time, price: 22 },
    ]);
  });

  it.each([
    ['a locked drawing', { locked: true }, false],
    ['any drawing while all are locked', {}, true],
  ])('selects but never moves %s', (_name, over, lockAll) => {
    const t = setup();
    t.store.setState({ drawings: [line(over)], drawingsLocked: lockAll });
    const down = t.press(8, 17);
    expect(down.stopped).toBe(false); // the chart pans instead
    t.move(11, 19);
    t.release(11, 19);
    expect(t.s().selectedDrawingId).toBe('drw_1');
    expect(t.s().drawings[0].points[0].time).toBe(t.candles[4].time);
    expect(t.saves()).toBe(0);
  });

  it('gives the chart back its configured scrolling and scaling after a drag', () => {
    const t = setup();
    const before = structuredClone(t.options());
    t.store.setState({ drawings: [line()] });
    t.press(8, 17);
    expect(t.options()).toMatchObject({ handleScroll: false, handleScale: false });
    t.move(9, 17);
    t.release(9, 17);
    expect(t.options()).toEqual(before);
    // The price axis stays unscalable as configured (the defaults would allow it).
    expect((t.options().handleScale as { axisPressedMouseMove: { price: boolean } }).axisPressedMouseMove.price).toBe(false);
  });

  it('restores the drawing on a cancelled drag and when a second pointer comes down', () => {
    const t = setup();
    t.store.setState({ drawings: [line()] });
    t.press(8, 17);
    t.move(11, 19);
    t.release(11, 19, {}, false);
    expect(t.saves()).toBe(0);
    expect(t.drawings.currentState().drawings[0].points[0].time).toBe(t.candles[4].time);

    t.press(8, 17);
    t.move(11, 19);
    t.press(2, 25, { pointerId: 2, pointerType: 'touch' });
    expect(t.options().handleScroll).toMatchObject({ pressedMouseMove: true });
    t.move(13, 19);
    t.release(13, 19);
    t.release(2, 25, { pointerId: 2 });
    expect(t.saves()).toBe(0);
    expect(t.drawings.currentState().drawings[0].points[0].time).toBe(t.candles[4].time);
  });
});

describe('other presses', () => {
  it('picks the replay start at the pressed bar, or the middle candle off the bars', () => {
    const t = setup();
    t.s().startReplaySelect();
    t.press(12, 15);
    expect(t.s().replay).toMatchObject({ active: true, cutoffIndex: 12, selectingCutPoint: false });
    t.s().exitReplay();
    t.s().startReplaySelect();
    t.press(12.5, 15);
    expect(t.s().replay.cutoffIndex).toBe(10);
  });

  it('opens the text dialog on a double-click on a note, and the menu with the hit drawing', () => {
    const t = setup();
    t.store.setState({
      drawings: [
        stored({
          tool_type: 'text_note',
          points: [{ time: bars(20)[5].time, price: 15 }],
          style: { color: '#2962ff', lineWidth: 2, lineStyle: 'solid', text: 'hi' },
        }),
      ],
    });
    t.pointer.doubleClick(t.ev({ clientX: 5 * BAR_PX + 20, clientY: 150 }) as unknown as MouseEvent);
    expect(t.s().textModalId).toBe('drw_1');
    t.pointer.contextMenu(t.ev({ clientX: 5 * BAR_PX + 20, clientY: 150 }) as unknown as MouseEvent);
    expect(t.events.menus.at(-1)).toMatchObject({ hitDrawingId: 'drw_1', price: 15, time: t.candles[7].time });
  });

  it('clears the selection on a press on nothing', () => {
    const t = setup();
    t.store.setState({
      drawings: [
        stored({
          points: [
            { time: bars(20)[4].time, price: 14 },
            { time: bars(20)[12].time, price: 20 },
          ],
        }),
      ],
      selectedDrawingId: 'drw_1',
    });
    t.press(3, 25);
    expect(t.s().selectedDrawingId).toBeNull();
  });
});
