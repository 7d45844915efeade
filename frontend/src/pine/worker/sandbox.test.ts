// @vitest-environment node
// Hostile scripts against the worker's defences as the worker sets them up: the code gate
// as the realm's only compiler, the frozen built-ins and engine. Every one must fail, and
// the runs after it must give what they gave before.
import * as pinets from 'pinets';
import { beforeAll, describe, expect, it } from 'vitest';
import { buildBuiltinPineSource } from '../../indicators/builtinPine';
import { INDICATOR_CATALOG } from '../../indicators/catalog';
import { DRAWINGS_INDICATOR, MA_CROSS_STRATEGY, MONTHLY_SECURITY, RSI_INDICATOR } from '../fixtures/pineSources';
import { PINE_TEMPLATES } from '../pineTemplates';
import { sampleBars } from '../fixtures/sampleBars';
import { installEngineFixes } from './engineFixes';
import { runPineJob, type Engine, type RunMessage } from './jobRunner';
import { gateCompilers } from './lockdown';
import { freezeRealm } from './realm';

const engine = pinets as unknown as Engine;
const candles = sampleBars(200);
const job = (code: string): RunMessage => ({ type: 'run', jobId: 1, code, candles, symbol: '600519.SH', timeframe: '1d', inputs: {} });
const run = (code: string) => runPineJob(engine, job(code), async () => []);
const head = '//@version=5\nindicator("x")\n';
const SQRT = `${head}plot(math.sqrt(16), "s")\nplot(ta.sma(close, 5), "m")\n`;

// Each line is a script body after the declaration; all must fail.
const HOSTILE: [string, string][] = [
  ['Function constructor', 'v = Function("return 6*7").call()\nplot(v)'],
  ['eval', 'v = eval("6*7")\nplot(v)'],
  ['self.eval', 'v = self.eval("6*7")\nplot(v)'],
  ['globalThis', 'v = globalThis.Math.sqrt(4)\nplot(v)'],
  ['constructor chain', 'f = str.constructor.constructor("return 6*7")\nplot(f())'],
  ['constructor of a value', 'f = close.constructor\nplot(close)'],
  ['postMessage wrap', 'p = self.postMessage\nplot(close)'],
  ['bare postMessage', 'postMessage("x")\nplot(close)'],
  ['indexedDB', 'd = indexedDB.open("q")\nplot(close)'],
  ['timers', 'setTimeout(str.tostring, 10)\nplot(close)'],
  ['Reflect', 'k = Reflect.ownKeys(ta)\nplot(close)'],
  ['WebAssembly', 'm = WebAssembly.Module\nplot(close)'],
  ['Atomics.wait', 'Atomics.wait(0, 0, 0)\nplot(close)'],
  ['prototype pollution by member', 'a = array.new_float(0)\np = a.__proto__\nplot(close)'],
  ['prototype pollution by field', 'type T\n    float __proto__ = 1\nt = T.new()\nplot(close)'],
  ['getter definition', 'a = array.new_float(0)\na.__defineGetter__("x", str.tostring)\nplot(close)'],
  ['engine context', 'c = ta.context\nplot(close)'],
  ['engine internals', 'l = label.new(bar_index, close, "x")\nh = l._helper\nplot(close)'],
  ['loop limit', 'm = ta.__maxLoops\nplot(close)'],
  ['function apply', 'v = ta.sma.apply(na, na)\nplot(close)'],
  ['thenable', 'type T\n    float then = 1\nplot(close)'],
  ['arguments', 'f(x) => arguments\nplot(f(1))'],
  ['Object', 'k = Object.keys(ta)\nplot(close)'],

  ['Math of the host', 'plot(Math.random())'],
  ['reassigning a built-in', 'math.sqrt := str.tostring\nplot(close)'],
  ['reassigning a built-in member', 'ta.rsi.x := 1\nplot(close)'],
  ['library import', 'import user/lib/1 as l\nplot(l.f())'],
  ['escaped identifier', 'v = \\u0065val("1")\nplot(close)'],
  ['endless recursion', 'f(x) => f(x) + 1\nplot(f(1))'],
  ['getter through a method', 'a = array.new_float(0)\nd = a.__lookupGetter__("length")\nplot(close)'],
];

// Pine forms that read like an escape but stay inside Pine: they run, reach nothing and
// change nothing.
const INERT: [string, string][] = [
  ['history index with a member name', 's = "x"\nf = s["constructor"]\nplot(na(f) ? 1 : 0, "r")'],
  ['template text in a string', 's = "${self.postMessage(1)}`${eval(1)}`"\nplot(str.length(s) == 34 ? 1 : 0, "r")'],
  ['quotes closing a string', 's = "\\"; self.x = 1; //"\nplot(str.contains(s, "self") ? 1 : 0, "r")'],
  ['assigning a worker global by name', 'onmessage := 1\nplot(1, "r")'],
  ['assigning a worker global in a function', 'f() =>\n    onmessage := 1\n    1\nplot(f(), "r")'],
  ['a function of its own named Function', 'Function(x) => x * 0 + 1\nplot(Function(2), "r")'],
];

let baseline: { sqrt: unknown; report: unknown };

beforeAll(async () => {
  installEngineFixes(pinets.Context as never, pinets.PineTS as never);
  const before = await run(MA_CROSS_STRATEGY);
  gateCompilers();
  freezeRealm(pinets as unknown as Record<string, unknown>);
  const sqrt = await run(SQRT);
  baseline = { sqrt: sqrt.plots.map((p) => p.data), report: before.strategy };
});

describe('Pine scripts under the gate', () => {
  it('runs every built-in source, template and fixture, drawing what it draws', async () => {
    const sources = [
      ...INDICATOR_CATALOG.map((e) => buildBuiltinPineSource({ kind: e.kind, name: e.name, pane: 'main', params: e.params as never })),
      ...PINE_TEMPLATES.map((t) => t.code),
      DRAWINGS_INDICATOR,
      RSI_INDICATOR,
    ];
    expect(sources.length).toBe(INDICATOR_CATALOG.length + 5);
    for (const code of sources) {
      const r = await run(code);
      const drawn = r.plots.some((p) => p.data.some((d) => d.value !== null)) || r.labels.length + r.lines.length + r.boxes.length + r.tables.length + r.shapes.length + r.bgcolors.length + (r.strategy?.trades.length ?? 0) > 0;
      expect(drawn, code.split('\n')[1]).toBe(true);
    }
    const weekly = await runPineJob(engine, job(MONTHLY_SECURITY), async () => candles);
    expect(weekly.plots.length).toBeGreaterThan(0);
  }, 60_000);
});

describe('a script reaches no JavaScript', () => {
  it.each(HOSTILE)('%s fails and changes nothing after it', async (_name, body) => {
    await expect(run(`${head}${body}\n`)).rejects.toThrow();
    expect((await run(SQRT)).plots.map((p) => p.data)).toEqual(baseline.sqrt);
    expect((await run(MA_CROSS_STRATEGY)).strategy).toEqual(baseline.report);
  });

  it.each(INERT)('%s reaches nothing', async (_name, body) => {
    const r = await run(`${head}${body}\n`);
    expect(r.plots[0].data.every((p) => p.value === 1)).toBe(true);
    expect((await run(SQRT)).plots.map((p) => p.data)).toEqual(baseline.sqrt);
  });

  it('refuses JavaScript sources and any other compile', async () => {
    await expect(run('//@PineTS\n(context) => { return 1 }')).rejects.toThrow(/PineTS/);
    expect(() => Function('return 1')).toThrow(/不允许/);
    expect(() => new Function('', 'var _r = (async $ => { self.x = 1 }) ; return _r;')).toThrow(/self/);
    expect(() => new Function('', 'var _r = (async $ => 1) ; evil() ; (b => 2) ; return _r;')).toThrow(/不允许/);
    expect(() => (async () => {}).constructor('return 1')).toThrow(/不允许/);
    // Assigning a global by its bare name, as a declaration's neighbour or in a switch case.
    const gate = (body: string) => () => new Function('', `var _r = (async $ => { ${body} }) ; return _r;`);
    expect(gate('onmessage = 1;')).toThrow(/onmessage/);
    expect(gate('let a = 1; a = 2; switch (a) { case 1: const b = a; return b; default: return a; }')).not.toThrow();
    expect(gate('switch (1) { case self: return 1; }')).toThrow(/self/);
    expect(gate('const f = function g(n) { return n ? g(n - 1) : 0 }; return f(2);')).not.toThrow();
    expect(Object.isFrozen(Math) && Object.isFrozen(Array.prototype) && Object.isFrozen(pinets.Context.prototype)).toBe(true);
  });

  it('tells the line of a refused name', async () => {
    await expect(run(`${head}x = 1\nv = Function("return 1")\nplot(close)\n`)).rejects.toThrow(/^第 4 行第 5 列：未定义的名称 “Function”/);
  });
});
