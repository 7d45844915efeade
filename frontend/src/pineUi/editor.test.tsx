import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { appStore } from '../store/appStore';
import { bars, flush } from '../testing/fakeHost';
import { inputLabelOf } from './inputLabels';
import { initialForm, parseNumberField, STRATEGY_PROPERTIES, timeFields, timeFromFields } from './inputsForm';
import PineDrawer from './PineDrawer';
import PineInputsModal from './PineInputsModal';
import { caretPosition, clampDrawerWidth, errorLineOf, insertTab, newlineKeepingIndent, outdent, tokenizeLine, versionBadge } from '../pine/pineEditing';
import { emptyPineOutputs, type PineInputMeta, type PineJob, type PineRunResult, type PineRunner } from '../pine/pineTypes';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

describe('editing rules', () => {
  it('indents, outdents and keeps indentation on Enter', () => {
    expect(insertTab({ text: 'ab', start: 1, end: 2 })).toEqual({ text: 'a    ', start: 5, end: 5 });
    const cases: [string, number, string, number][] = [
      ['\tx', 2, 'x', 1],
      ['   x', 4, ' x', 2],
      ['    x', 5, 'x', 1],
      ['y\n  z', 5, 'y\nz', 3],
      ['x', 1, 'x', 1],
    ];
    for (const [text, caret, after, caretAfter] of cases) {
      expect(outdent({ text, start: caret, end: caret })).toEqual({ text: after, start: caretAfter, end: caretAfter });
    }
    expect(newlineKeepingIndent({ text: 'if a\n    b', start: 10, end: 10 })).toEqual({ text: 'if a\n    b\n    ', start: 15, end: 15 });
    expect(newlineKeepingIndent({ text: 'b', start: 1, end: 1 })).toBeNull();
    expect(caretPosition('ab\ncde', 5)).toEqual({ line: 2, column: 3 });
  });

  it('reads the version badge, the error line and the stored width', () => {
    expect(['plot(close)', '//@version = 6\nx', '//@version=5'].map(versionBadge)).toEqual(['v5', 'v6', 'v5']);
    expect(['Syntax error at LINE 7', '第 7 行出错', 'Unexpected token at 7:12', 'no number', 'line 0'].map(errorLineOf)).toEqual([7, 7, 7, null, null]);
    expect([null, 'x', '100', '700.4', '5000', 1000].map(clampDrawerWidth)).toEqual([520, 520, 360, 700, 960, 960]);
  });

  it('colours tokens as text only', () => {
    expect(tokenizeLine('x = ta.sma(close, 14) // "c"').map((t) => [t.kind, t.text])).toEqual([
      ['plain', 'x = '],
      ['builtin', 'ta'],
      ['plain', '.sma(close, '],
      ['number', '14'],
      ['plain', ') '],
      ['comment', '// "c"'],
    ]);
    expect(tokenizeLine('strategy("<b>", color=#ff0000ff)').map((t) => t.kind)).toEqual([
      'keyword',
      'plain',
      'string',
      'plain',
      'builtin',
      'plain',
      'color',
      'plain',
    ]);
  });
});

describe('inputs form rules', () => {
  it('labels inputs from the table by normalised title, else by variable', () => {
    expect(inputLabelOf({ title: '  Core   LOOKBACK ', name: '' }).label).toBe('核心回看根数');
    expect(inputLabelOf({ title: 'x', name: '', varId: 'inputDashPosition' }).label).toBe('仪表盘停靠位置');
    expect(inputLabelOf({ title: 'Mine', name: '', tooltip: '提示' })).toEqual({ label: 'Mine', explanation: '提示' });
  });

  it('parses numbers, times and strategy properties as stored', () => {
    expect(
      [
        ['12.7x', 'int'],
        ['', 'float'],
        ['x', 'int'],
        ['3.25e', 'float'],
      ].map(([t, k]) => parseNumberField(t, k as 'int')),
    ).toEqual([12, '', 0, 3.25]);
    const ms = timeFromFields('2024-01-02', '09:30');
    expect(ms).toBe(Date.UTC(2024, 0, 2, 1, 30));
    expect(timeFields(ms!)).toEqual({ date: '2024-01-02', time: '09:30' });
    expect(timeFromFields('2024/01/02', '09:30')).toBeNull();
    expect(timeFromFields('2024-01-02', 'bad')).toBe(Date.UTC(2024, 0, 1, 16));
    const pyramiding = STRATEGY_PROPERTIES.find((p) => p.key === '__strategy_pyramiding')!;
    expect(['2.7', '0', 'x'].map((v) => pyramiding.stored(v))).toEqual([2, 1, 1]);
    const qty = STRATEGY_PROPERTIES.find((p) => p.key === '__strategy_default_qty_value')!;
    expect(['0', '', '5'].map((v) => qty.stored(v))).toEqual([1, 1, 5]);
    const metas = [
      { id: 'a', defval: 1 },
      { id: 'b', defval: 2 },
    ] as PineInputMeta[];
    expect(initialForm(metas, { a: 5, other: 1, __strategy_slippage: 3 })).toEqual({ a: 5, b: 2, __strategy_slippage: 3 });
  });
});

// A runner that answers every job with the given result or error, recording the jobs.
function fakeRunner(answer: (job: PineJob) => PineRunResult | Error) {
  const jobs: PineJob[] = [];
  const runner: PineRunner = {
    async runPineScript(job) {
      jobs.push(job);
      const a = answer(job);
      if (a instanceof Error) throw a.message;
      return a;
    },
    async runPineScripts(batch) {
      return Promise.all(batch.scripts.map(async (s) => ({ id: s.id, result: await runner.runPineScript({ ...batch, ...s }) })));
    },
  };
  return { runner, jobs };
}

const result = (over: Partial<PineRunResult> = {}): PineRunResult => ({ title: 'T', shortTitle: 'T', overlay: true, ...emptyPineOutputs(), ...over });

describe('editor and inputs dialog', () => {
  const real = { ...appStore.deps };
  const initial = appStore.getState();
  let root: Root;
  let box: HTMLDivElement;
  beforeEach(() => {
    appStore.setState({ ...initial, candles: bars(30), mountedScripts: [], pineScripts: [] }, true);
    box = document.createElement('div');
    document.body.append(box);
    root = createRoot(box);
  });
  afterEach(() => {
    act(() => root.unmount());
    box.remove();
    Object.assign(appStore.deps, real);
    appStore.setState(initial, true);
  });
  const button = (text: string) => [...box.querySelectorAll('button')].find((b) => b.textContent?.includes(text))!;
  const click = async (el: Element) => {
    await act(async () => {
      (el as HTMLElement).click();
      await flush();
      await flush();
    });
  };

  it('adds a script to the chart once, reports its outcome and marks the error line', async () => {
    let fail = false;
    const { runner, jobs } = fakeRunner(() =>
      fail ? new Error('Unexpected token at 3:9') : result({ plots: [{ title: 'a' } as never, { title: 'b' } as never], warnings: ['w'] }),
    );
    appStore.deps.pine.runner = runner;
    act(() => root.render(<PineDrawer />));
    expect((box.querySelector('[data-testid="pine-code"]') as HTMLTextAreaElement).value).toContain('双均线趋势');
    // Shortcut hints name this platform's keys (not an Apple keyboard here).
    expect(box.querySelector('[data-testid="pine-status"]')!.textContent).toBe('就绪 · Ctrl+S 保存 · Ctrl+Enter 添加到图表');
    expect(box.querySelector('button[title="保存到本地 (Ctrl+S)"]')).not.toBeNull();
    await click(button('添加到图表'));
    expect(box.querySelector('[data-testid="pine-status"]')!.textContent).toBe('已成功添加到图表（2 条序列，1 条提示）');
    expect(appStore.getState().pineScripts.map((p) => p.name)).toEqual(['双均线趋势']);
    fail = true;
    await click(button('添加到图表'));
    expect(appStore.getState().mountedScripts).toHaveLength(1);
    expect(jobs).toHaveLength(2);
    expect(box.querySelector('[data-testid="pine-status"]')!.textContent).toBe('执行出错：Unexpected token at 3:9');
    expect(box.querySelector('[data-testid="pine-console"]')).not.toBeNull();
    expect(box.querySelector('.pine-gutter-line.error')!.textContent).toBe('3');
    expect(box.querySelectorAll('.pine-line.error')).toHaveLength(1);
  });

  it('restores declared defaults but keeps the strategy properties, and re-runs on confirm', async () => {
    const metas: PineInputMeta[] = [
      { id: 'len', name: '', title: 'Len', varId: 'len', type: 'int', defval: 14 },
      { id: 'on', name: '', title: 'On', varId: 'on', type: 'bool', defval: true, group: 'G' },
    ];
    const { runner, jobs } = fakeRunner(() => result({ inputMetas: metas, strategy: { initialCapital: 1000, trades: [] } as never }));
    appStore.deps.pine.runner = runner;
    const id = appStore.getState().mountPineScript('S', 'strategy("S")', null, { len: 20, __strategy_initial_capital: 5000 });
    await appStore.getState().pineRunSettled(id);
    act(() => appStore.getState().setEditingPineOverlayId(id));
    act(() => root.render(<PineInputsModal />));
    const lenField = box.querySelector<HTMLInputElement>('input[type="number"]')!;
    expect(lenField.value).toBe('20');
    expect(button('属性')).toBeDefined();
    await click(button('恢复默认'));
    await click(button('确认'));
    expect(jobs[jobs.length - 1].inputs).toEqual({ len: 14, on: true, __strategy_initial_capital: 5000 });
    expect(appStore.getState().editingPineOverlayId).toBeNull();
  });
});
