// Pure parts of the Pine editor: indentation keys, caret position, version badge, error
// line, drawer width, and the tokens of the syntax colouring.

export interface TextEdit {
  text: string;
  start: number;
  end: number;
}

const lineStart = (text: string, pos: number) => text.lastIndexOf('\n', pos - 1) + 1;

export function insertTab(e: TextEdit): TextEdit {
  const text = e.text.slice(0, e.start) + '    ' + e.text.slice(e.end);
  return { text, start: e.start + 4, end: e.start + 4 };
}

export function outdent(e: TextEdit): TextEdit {
  const ls = lineStart(e.text, e.start);
  const before = e.text.slice(ls, e.start);
  const n = before.startsWith('    ') ? 4 : before.startsWith('  ') ? 2 : before.startsWith('\t') ? 1 : 0;
  if (n === 0) return e;
  const text = e.text.slice(0, ls) + e.text.slice(ls + n);
  return { text, start: Math.max(ls, e.start - n), end: Math.max(ls, e.end - n) };
}

// Enter on an indented line keeps the indentation; null: the usual Enter.
export function newlineKeepingIndent(e: TextEdit): TextEdit | null {
  const ls = lineStart(e.text, e.start);
  const indent = /^[ \t]+/.exec(e.text.slice(ls, e.start))?.[0];
  if (!indent) return null;
  const insert = `\n${indent}`;
  const text = e.text.slice(0, e.start) + insert + e.text.slice(e.end);
  const caret = e.start + insert.length;
  return { text, start: caret, end: caret };
}

export function caretPosition(text: string, pos: number): { line: number; column: number } {
  const before = text.slice(0, pos);
  const line = before.split('\n').length;
  return { line, column: pos - (before.lastIndexOf('\n') + 1) + 1 };
}

export function versionBadge(code: string): string {
  const m = /\/\/@version\s*=\s*(\d+)/.exec(code);
  return m ? `v${m[1]}` : 'v5';
}

// The line an error text names: "line 7", "第 7", or the engine's "at 7:12".
export function errorLineOf(text: string): number | null {
  const m = /(?:line|第)\s*(\d+)/i.exec(text) ?? /\bat\s+(\d+):\d+/.exec(text);
  if (!m) return null;
  const n = Number(m[1]);
  return n >= 1 ? n : null;
}

export const DRAWER_WIDTH = { min: 360, max: 960, initial: 520 };

export function clampDrawerWidth(v: unknown): number {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  if (!Number.isFinite(n)) return DRAWER_WIDTH.initial;
  return Math.min(DRAWER_WIDTH.max, Math.max(DRAWER_WIDTH.min, Math.round(n)));
}

export type TokenKind = 'comment' | 'string' | 'keyword' | 'builtin' | 'number' | 'color' | 'plain';
export interface Token {
  kind: TokenKind;
  text: string;
}

const KEYWORDS = new Set([
  'indicator',
  'strategy',
  'study',
  'var',
  'if',
  'else',
  'for',
  'to',
  'by',
  'while',
  'break',
  'continue',
  'type',
  'and',
  'or',
  'not',
  'true',
  'false',
  'na',
  'return',
]);
const BUILTINS = new Set([
  'ta',
  'strategy',
  'math',
  'input',
  'color',
  'array',
  'str',
  'request',
  'syminfo',
  'timeframe',
  'barmerge',
  'line',
  'label',
  'box',
  'table',
  'plot',
  'hline',
  'fill',
  'bgcolor',
  'barcolor',
  'plotshape',
  'plotchar',
]);
const TOKEN = /("(?:\\.|[^"\\])*"?|'(?:\\.|[^'\\])*'?)|(#[0-9a-fA-F]{6,8}(?![0-9a-fA-F]))|(\b\d+(?:\.\d+)?\b)|([A-Za-z_][A-Za-z0-9_]*)/g;

export function tokenizeLine(line: string): Token[] {
  const out: Token[] = [];
  const cut = line.indexOf('//');
  const code = cut >= 0 ? line.slice(0, cut) : line;
  let last = 0;
  const plain = (to: number) => {
    if (to > last) out.push({ kind: 'plain', text: code.slice(last, to) });
  };
  for (const m of code.matchAll(TOKEN)) {
    const at = m.index ?? 0;
    let kind: TokenKind | null = null;
    if (m[1]) kind = 'string';
    else if (m[2]) kind = 'color';
    else if (m[3]) kind = 'number';
    else if (m[4]) kind = KEYWORDS.has(m[4]) ? 'keyword' : BUILTINS.has(m[4]) ? 'builtin' : null;
    if (!kind) continue;
    plain(at);
    out.push({ kind, text: m[0] });
    last = at + m[0].length;
  }
  plain(code.length);
  if (cut >= 0) out.push({ kind: 'comment', text: line.slice(cut) });
  return out;
}
