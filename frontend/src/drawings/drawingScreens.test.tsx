import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { appStore } from '../store/appStore';
import { bars } from '../testing/fakeHost';
import { renderBox } from '../testing/renderBox';
import type { DrawingRecord } from '../types';
import { hintText } from './DrawingHint';
import { DrawingStyleBar } from './DrawingStyleBar';
import { DrawingToolbar } from './DrawingToolbar';
import { draggedPlace, FavoriteToolsBar } from './FavoriteToolsBar';
import { fakePane } from './pointer/fakePane';
import { TextNoteEditor, textSettingsOf } from './TextNoteEditor';
import { STORED_TOOLS } from './catalog';
import { TOOL_ICON_IDS } from './ToolIcon';
import { drawingRecord } from './recordFixture';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const at = renderBox();
const initial = appStore.getState();
// The store's slices write through the bridge they were made with.
const bridge = appStore.deps.bridge;
let upserts: { mock: { calls: unknown[][] } };
let favorites: unknown;

beforeEach(() => {
  upserts = vi.spyOn(bridge, 'upsertDrawing').mockResolvedValue(null);
  favorites = vi.spyOn(bridge, 'saveFavoriteTools').mockResolvedValue(null);
});
afterEach(() => {
  appStore.setState(initial, true);
  vi.restoreAllMocks();
});

const s = () => appStore.getState();
const byTitle = (title: string) => document.querySelector<HTMLElement>(`[title="${title}"]`)!;
const click = (el: Element | null) => act(() => (el as HTMLElement).click());
const saves = (): DrawingRecord[] => upserts.mock.calls.map((c) => c[0] as DrawingRecord);
const record = (over: Partial<DrawingRecord>): DrawingRecord => drawingRecord({ points: [{ time: bars(20)[5].time, price: 15 }], ...over });

// React listens at its root; setting a textarea's value the way typing does.
function type(el: HTMLTextAreaElement | HTMLInputElement, value: string) {
  const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(el), 'value')!.set!;
  act(() => {
    setter.call(el, value);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

describe('text notes', () => {
  function editNote() {
    const note = record({ tool_type: 'text_note', style: { color: '#2962ff', lineWidth: 2, lineStyle: 'solid', fontSize: 20, text: '' } });
    appStore.setState({ candles: bars(20), drawings: [note], editingTextId: note.id, selectedDrawingId: note.id });
    const pane = fakePane(appStore, bars(20));
    act(() => at.root.render(<TextNoteEditor pane={pane.pane} />));
    return { pane, editor: at.box.querySelector<HTMLTextAreaElement>('[data-testid="text-note-editor"]')! };
  }

  it('types into the note in place: one save and one undo step for the session, shown at once', () => {
    const { pane, editor } = editNote();
    expect(editor.style.left).toBe('50px');
    expect(editor.style.top).toBe(`${Math.round(150 - 13 - 5)}px`);
    expect(document.activeElement).toBe(editor);
    for (const text of ['支', '支撑', '支撑位']) type(editor, text);
    expect(s().drawings[0].style.text).toBe('支撑位');
    expect(saves()).toHaveLength(0);
    const windowKeys = vi.fn();
    window.addEventListener('keydown', windowKeys);
    act(() => {
      editor.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    });
    window.removeEventListener('keydown', windowKeys);
    expect(windowKeys).not.toHaveBeenCalled(); // its keys never reach the window's shortcuts
    expect(s().editingTextId).toBeNull();
    expect(saves().map((d) => d.style.text)).toEqual(['支撑位']);
    expect(s().undoStack).toHaveLength(1);
    pane.dispose();
  });

  it('writes the ten text keys in one edit from the settings dialog, and nothing when cancelled', () => {
    const note = record({
      tool_type: 'callout',
      style: { color: '#089981', lineWidth: 2, lineStyle: 'solid', text: '重点标注', backgroundColor: '#123456aa' },
    });
    expect(textSettingsOf(note)).toEqual({
      text: '重点标注',
      color: '#089981',
      fontSize: 20,
      bold: false,
      italic: false,
      showBackground: false,
      backgroundColor: '#123456',
      showBorder: false,
      borderColor: '#9ca3af',
      wordWrap: false,
    });
    appStore.setState({ drawings: [note], textModalId: note.id });
    act(() => at.root.render(<TextNoteEditor pane={null} />));
    const dialog = at.box.querySelector('[data-testid="text-settings"]')!;
    type(dialog.querySelector('textarea')!, '止盈区');
    click(byTitle('加粗'));
    click([...dialog.querySelectorAll('button')].find((b) => b.textContent === '确认')!);
    expect(s().textModalId).toBeNull();
    expect(saves()).toHaveLength(1);
    expect(Object.keys(saves()[0].style).sort()).toEqual(
      [
        'backgroundColor',
        'bold',
        'borderColor',
        'color',
        'fontSize',
        'italic',
        'lineStyle',
        'lineWidth',
        'showBackground',
        'showBorder',
        'text',
        'wordWrap',
      ].sort(),
    );
    expect(saves()[0].style).toMatchObject({ text: '止盈区', bold: true });

    act(() => s().setTextModalId(note.id));
    click([...at.box.querySelectorAll('button')].find((b) => b.textContent === '取消')!);
    expect(s().textModalId).toBeNull();
    expect(saves()).toHaveLength(1);
  });
});

describe('style bar', () => {
  it('makes each click one saved edit and types a callout as one session', () => {
    appStore.setState({
      drawings: [record({ tool_type: 'callout', style: { color: '#2962ff', lineWidth: 2, lineStyle: 'solid', text: '' } })],
      selectedDrawingId: 'drw_1',
    });
    act(() => at.root.render(<DrawingStyleBar />));
    click(byTitle('#f23645'));
    click(byTitle('线宽 3px'));
    click([...at.box.querySelectorAll('button')].find((b) => b.textContent === '虚线')!);
    expect(saves().map((d) => [d.style.color, d.style.lineWidth, d.style.lineStyle])).toEqual([
      ['#f23645', 2, 'solid'],
      ['#f23645', 3, 'solid'],
      ['#f23645', 3, 'dashed'],
    ]);
    const input = at.box.querySelector<HTMLInputElement>('input[placeholder="输入文字标注..."]')!;
    act(() => input.focus());
    for (const t of ['看', '看这']) type(input, t);
    expect(saves()).toHaveLength(3);
    act(() => input.blur());
    expect(saves().map((d) => d.style.text)).toEqual(['', '', '', '看这']);
    click(byTitle('锁定画线'));
    expect(s().drawings[0].locked).toBe(true);
    click([...at.box.querySelectorAll('button')].find((b) => b.textContent === '完成编辑')!);
    expect(s().selectedDrawingId).toBeNull();
    expect(at.box.querySelector('[data-testid="drawing-style-bar"]')).toBeNull();
  });
});

describe('drawing toolbar', () => {
  it('activates a group tool, lists it in the fly-out with its favourite star, and cycles the magnet', () => {
    act(() => at.root.render(<DrawingToolbar />));
    click(byTitle('趋势线与通道（当前：趋势线；点击右侧箭头展开全部）'));
    expect(s().activeTool).toBe('trend_line');
    click(byTitle('展开斐波那契与江恩'));
    const fly = document.querySelector('[data-testid="flyout-fib_gann"]')!;
    expect([...fly.querySelectorAll('.dt-flyout-heading')].map((h) => h.textContent)).toEqual(['斐波那契', '江恩']);
    const gann = fly.querySelector('[data-tool="gann_fan"]')!;
    click(gann.querySelector('[title="收藏到悬浮快捷栏"]'));
    expect(s().favoriteTools.at(-1)).toBe('gann_fan');
    expect(favorites).toHaveBeenLastCalledWith(s().favoriteTools);
    click(gann.querySelector('.dt-flyout-choose'));
    expect(s().activeTool).toBe('gann_fan');
    expect(document.querySelector('[data-testid="flyout-fib_gann"]')).toBeNull();
    expect(byTitle('斐波那契与江恩（当前：江恩扇；点击右侧箭头展开全部）')).not.toBeNull();

    for (const title of ['磁吸：关闭（点击开启弱磁吸）', '弱磁吸：贴近 OHLC 自动吸附（点击切强磁吸）', '强磁吸：强制吸附最近 K 线 OHLC（点击关闭）'])
      click(byTitle(title));
    expect(s().magnetMode).toBe('off');
  });

  it('deletes the selection, or clears every drawing once the user agrees', () => {
    appStore.setState({ drawings: [record({}), record({ id: 'drw_2' })], selectedDrawingId: 'drw_2' });
    act(() => at.root.render(<DrawingToolbar />));
    expect(at.box.querySelector('[data-testid="drawing-count"]')!.textContent).toBe('2线');
    click(byTitle('删除当前选中画线 (Delete)'));
    expect(s().drawings.map((d) => d.id)).toEqual(['drw_1']);
    const ask = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    click(byTitle('清空当前标的画线'));
    expect(s().drawings).toHaveLength(1);
    click(byTitle('清空当前标的画线'));
    expect(ask).toHaveBeenLastCalledWith('清空 宁德时代 (300750) 全部 1 条画线？');
    expect(s().drawings).toHaveLength(0);
    expect(at.box.querySelector<HTMLButtonElement>('[data-testid="drawing-delete"]')!.disabled).toBe(true);
  });
});

describe('favourite tools bar and hint', () => {
  it('shows the favourites by their short labels and keeps a dragged bar inside the window', () => {
    act(() => at.root.render(<FavoriteToolsBar />));
    const labels = [...at.box.querySelectorAll('.fav-tool')].map((b) => b.textContent);
    expect(labels).toEqual(['矩形', '文字', '价差', '水平线', '斐波回', '趋势线']);
    click(at.box.querySelector('[data-tool="price_range"]'));
    expect(s().activeTool).toBe('price_range');
    click(byTitle('隐藏收藏快捷条'));
    expect(at.box.querySelector('[data-testid="favorite-tools-bar"]')).toBeNull();
    const win = { width: 1440, height: 900 };
    expect(draggedPlace({ left: 1000, top: 50 }, 500, -100, win)).toEqual({ left: 1180, top: 42 });
    expect(draggedPlace({ left: 100, top: 800 }, -90, 90, win)).toEqual({ left: 48, top: 830 });
  });

  it.each([
    ['path', 3, '折线路径（已点 3 点，双击或回车完成）'],
    ['pitchfork', 1, '干草叉（已选 1/3 点）'],
    ['highlighter', 0, '荧光笔（按住鼠标拖动绘制）'],
    ['zoom_box', 0, '框选放大（按住鼠标拖动绘制）'],
    ['text_note', 0, '文字标注（点击图表放置）'],
  ])('hints %s with %d points placed', (tool, n, text) => expect(hintText(tool, n)).toBe(text));

  it('has an icon of its own for every stored tool', () => {
    expect([...TOOL_ICON_IDS].sort()).toEqual(STORED_TOOLS.map((t) => t.id).sort());
  });
});
