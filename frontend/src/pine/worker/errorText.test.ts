// @vitest-environment node
import * as pinets from 'pinets';
import { describe, expect, it } from 'vitest';
import { errorLineOf } from '../pineEditing';
import { sampleBars } from '../fixtures/sampleBars';
import { runPineJob, type Engine } from './jobRunner';

const engine = pinets as unknown as Engine;
const head = '//@version=5\nindicator("x")\n';

describe('failure texts', () => {
  // Script body after the declaration, the text the user reads, the line the editor marks.
  const CASES: [string, string, RegExp, number][] = [
    ['unclosed parenthesis', 'a = 1\nplot(ta.sma(close, 14)\nplot(close)\n', /^第 4 行第 5 列：括号没有闭合/, 4],
    ['unclosed bracket in a string-heavy line', 'x = "(("\nplot(math.max(close, open)\n', /^第 4 行第 5 列：括号没有闭合/, 4],
    ['unexpected token', 'plot(close +)\n', /^第 3 行第 14 列：Unexpected token/, 3],
    ['unknown function', 'x = 1\nplot(ta.nosuch(close))\n', /^第 4 行第 6 列：ta\.nosuch is not a function$/, 4],
    ['failing method used once', 'a = array.new_float(0)\nplot(array.get(a, 3))\n', /^第 4 行第 6 列：Index 3 is out of bounds/, 4],
    [
      'endless loop inside another, after a function with a loop and before a loop used as a value',
      'f() =>\n    s = 0\n    while s < 1\n        s += 1\n    s\nz = for j = 0 to 2\n    j\nx = 0\nfor i = 0 to 3\n    y = 0\n    while true\n        y += 1\n    x += y\nplot(x + f() + z)\n',
      /^第 13 行：Loop exceeded/,
      13,
    ],
    [
      'loop limit',
      'x = 0\nfor i = 0 to 10\n    x += i\nwhile true\n    x += 1\nplot(x)\n',
      /^第 6 行：Loop exceeded maximum iterations（循环次数超过上限）$/,
      6,
    ],
  ];
  it.each(CASES)('%s', async (_name, body, text, line) => {
    const message = await failure(body);
    expect(message).toMatch(text);
    expect(errorLineOf(message)).toBe(line);
  });

  it('places no failure where the name stands more than once', async () => {
    const message = await failure('a = array.new_float(0)\nb = array.get(a, 0)\nplot(array.get(a, 3))\n');
    expect(message).toBe('Index 0 is out of bounds, array size is 0.');
  });
});

// The failure text of a script body after the declaration; it never shows an internal name.
async function failure(body: string): Promise<string> {
  const err = await runPineJob(
    engine,
    { type: 'run', jobId: 1, code: head + body, candles: sampleBars(20), symbol: '600519.SH', timeframe: '1d', inputs: {} },
    async () => [],
  ).catch((e: Error) => e);
  expect(err).toBeInstanceOf(Error);
  const message = (err as Error).message;
  expect(message).not.toMatch(/__lg|\$\.|glb1_/);
  return message;
}
