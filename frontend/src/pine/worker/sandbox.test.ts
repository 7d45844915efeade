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

// The language at large: types, methods, tuples, collections, loops, switches, series
// requests, time inputs.
const LANGUAGE_TOUR = `//@version=5
indicator("rich", overlay=true)
type Pivot
    float price
    int bar = 0
method bump(Pivot p, float d) =>
    p.price += d
    p
f(x, y) =>
    [x + y, x - y]
sq(v) => v * v
var arr = array.new_float(0)
var m = map.new<string, float>()
varip int cnt = 0
array.push(arr, close)
if array.size(arr) > 20
    array.shift(arr)
map.put(m, "a", close)
[s, d] = f(close, open)
total = 0.0
for i = 0 to array.size(arr) - 1
    total += array.get(arr, i)
for v in arr
    total += v
for [idx, v] in arr
    total += idx
j = 0
while j < 3
    j += 1
    if j == 2
        break
    continue
k = switch
    close > open => 1
    close < open => -1
    => 0
z = switch timeframe.period
    "D" => 1
    => 2
p = Pivot.new(close, bar_index)
p.bump(1.0)
p2 = p.price[1]
txt = "x" + str.tostring(close) + str.format("{0}", 1)
c = close > open ? color.green : color.red
mx = matrix.new<float>(2, 2, 0)
matrix.set(mx, 0, 0, close)
h = request.security(syminfo.tickerid, "W", close)
t0 = timestamp("2024-01-02 09:30")
t1 = input.time(timestamp("2024-01-02 09:30"), "Start")
e = math.max(1, 2) + sq(2) + nz(close[2]) + na(close) ? 1 : 0
a2 = arr.get(0)
l = label.new(bar_index, high, txt)
label.set_text(l, "y")
plot(total + s + d + k + z + p2 + h + e + a2, color=c)
alertcondition(close > open, "up")
`;

describe('Pine scripts under the gate', () => {
  it('runs the language at large', async () => {
    const r = await runPineJob(engine, job(LANGUAGE_TOUR), async () => candles);
    expect(r.plots[0].data.some((p) => p.value !== null)).toBe(true);
    expect(r.labels.length).toBeGreaterThan(0);
  });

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
      const drawn =
        r.plots.some((p) => p.data.some((d) => d.value !== null)) ||
        r.labels.length + r.lines.length + r.boxes.length + r.tables.length + r.shapes.length + r.bgcolors.length + (r.strategy?.trades.length ?? 0) > 0;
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

  it('stops a loop used as a value at the loop limit', async () => {
    const endless = `${head}x = 0\nz = while true\n    1\nplot(z)\n`;
    await expect(run(endless)).rejects.toThrow(/^第 4 行：Loop exceeded maximum iterations/);
    const bounded = await run(`${head}z = for j = 0 to 2\n    j * 10\nw = 0\nwhile w < 3\n    w += 1\nplot(z + w, "r")\n`);
    expect(bounded.plots[0].data.every((p) => p.value === 23)).toBe(true);
  });

  it('tells the line of a refused name', async () => {
    await expect(run(`${head}x = 1\nv = Function("return 1")\nplot(close)\n`)).rejects.toThrow(/^第 4 行第 5 列：未定义的名称 “Function”/);
  });
});
