// A failure of a run as the user reads it: with the line (and column) of the script where
// it can be found, and without the engine's internal names.

export interface Position {
  line: number;
  column: number;
}

// The source with comments and string contents blanked, so positions stay.
function codeOnly(source: string): string {
  let out = '';
  let quote = '';
  for (let i = 0; i < source.length; i++) {
    const ch = source[i];
    if (quote) {
      if (ch === '\\' && i + 1 < source.length && source[i + 1] !== '\n') {
        out += '  ';
        i++;
      } else if (ch === quote || ch === '\n') {
        quote = '';
        out += ch;
      } else out += ' ';
    } else if (ch === '/' && source[i + 1] === '/') {
      while (i < source.length && source[i] !== '\n') {
        out += ' ';
        i++;
      }
      if (i < source.length) out += '\n';
    } else {
      if (ch === '"' || ch === "'") quote = ch;
      out += ch;
    }
  }
  return out;
}

function positionAt(text: string, index: number): Position {
  const before = text.slice(0, index);
  const line = before.split('\n').length;
  return { line, column: index - before.lastIndexOf('\n') };
}

// Where a name (or a dotted chain) first stands in the code; with `only`, null unless it
// stands there once.
export function findName(source: string, name: string, only = false): Position | null {
  const escaped = name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  const all = [...codeOnly(source).matchAll(new RegExp(`(^|[^A-Za-z0-9_])(${escaped})(?![A-Za-z0-9_])`, 'g'))];
  if (all.length === 0 || (only && all.length > 1)) return null;
  return positionAt(source, all[0].index + all[0][1].length);
}

// The opening bracket that is never closed.
export function unclosedBracket(source: string): Position | null {
  const code = codeOnly(source);
  const open: number[] = [];
  const pairs: Record<string, string> = { ')': '(', ']': '[' };
  for (let i = 0; i < code.length; i++) {
    const ch = code[i];
    if (ch === '(' || ch === '[') open.push(i);
    else if (ch === ')' || ch === ']') {
      if (open.length && code[open[open.length - 1]] === pairs[ch]) open.pop();
    }
  }
  return open.length ? positionAt(source, open[0]) : null;
}

// The n-th loop statement (for or while), counted from 0 in source order as the engine
// numbers its loop guards; with `asValue`, the n-th loop used as a value (`x = for ...`),
// whose guard the code gate adds.
function loopLine(source: string, n: number, asValue: boolean): number | null {
  const lines = codeOnly(source).split('\n');
  const pattern = asValue ? /=\s*(for|while)\b/ : /^\s*(for|while)\b/;
  let seen = 0;
  for (let i = 0; i < lines.length; i++) {
    if (pattern.test(lines[i])) {
      if (seen === n) return i + 1;
      seen++;
    }
  }
  return null;
}

const at = (p: Position | null, withColumn = true) => (p ? (withColumn ? `第 ${p.line} 行第 ${p.column} 列：` : `第 ${p.line} 行：`) : '');

// `refused` is a name the code gate refused (wherever it stands, the first is the place);
// `method` the engine's method that failed at run time (placed only where it is the one).
export function describeFailure(message: string, source: string, refused: string | null = null, method: string | null = null): string {
  let text = message;
  const transpile = /^Failed to transpile Pine Script version \d+: ([\s\S]*?)(?: at (\d+):(\d+))?$/.exec(text);
  if (transpile) {
    const [, what, l, c] = transpile;
    if (/Unexpected token EOF/.test(what)) {
      const open = unclosedBracket(source);
      if (open) return `${at(open)}括号没有闭合（${what}）`;
    }
    return l ? `${at({ line: Number(l), column: Number(c) })}${what}` : what;
  }
  const loop = /^Loop exceeded maximum iterations \(__lg(v?)(\d+)\)$/.exec(text);
  if (loop) {
    const line = loopLine(source, Number(loop[2]), loop[1] === 'v');
    return `${line ? `第 ${line} 行：` : ''}Loop exceeded maximum iterations（循环次数超过上限）`;
  }
  // Internal names never reach the user.
  text = text.replace(/\s*\(__\w+\)/g, '').replace(/\$\.(let|var|const)\.\w+?_/g, '');
  if (/^第 \d+ 行/.test(text)) return text;
  if (refused) return `${at(findName(source, refused))}${text}`;
  const subject = method ?? /^([A-Za-z_][A-Za-z0-9_]*(?:\.[A-Za-z_][A-Za-z0-9_]*)*) is (?:not a function|not defined|undefined)/.exec(text)?.[1] ?? null;
  return `${at(subject ? findName(source, subject, true) : null)}${text}`;
}
