// Defaults of `input.time` written as `timestamp(...)`: the engine's input list leaves them
// out, so the inputs dialog would show the current time and store nothing. They are read
// from the script here, in the market's time zone as the engine reads them at run time.

import { zonedTimeMs } from '../engineBars';

const DAY_MS = 86_400_000;

// The arguments of the call whose opening bracket ends at `from`, split at top-level commas.
function callArgs(code: string, from: number): string[] | null {
  const args: string[] = [];
  let depth = 0;
  let quote = '';
  let start = from;
  for (let i = from; i < code.length; i++) {
    const ch = code[i];
    if (quote) {
      if (ch === '\\') i++;
      else if (ch === quote) quote = '';
      continue;
    }
    if (ch === '"' || ch === "'") quote = ch;
    else if (ch === '(' || ch === '[') depth++;
    else if (ch === ')' || ch === ']') {
      if (depth === 0) {
        args.push(code.slice(start, i).trim());
        return args;
      }
      depth--;
    } else if (ch === ',' && depth === 0) {
      args.push(code.slice(start, i).trim());
      start = i + 1;
    }
  }
  return null;
}

const stringOf = (arg: string) => /^(["'])(.*)\1$/s.exec(arg.trim())?.[2] ?? null;

// Offset in ms of a fixed "GMT+8" / "UTC-05:30" zone text, or null.
function fixedOffset(zone: string): number | null {
  const m = /^(?:GMT|UTC)\s*(?:([+-])(\d{1,2})(?::?(\d{2}))?)?$/i.exec(zone.trim());
  if (!m) return null;
  if (!m[1]) return 0;
  const ms = (Number(m[2]) * 60 + Number(m[3] ?? 0)) * 60_000;
  return m[1] === '-' ? -ms : ms;
}

function wallTime(zone: string, y: number, mo: number, d: number, h: number, mi: number, s: number): number | null {
  if (![y, mo, d, h, mi, s].every(Number.isFinite)) return null;
  const wall = Date.UTC(y, mo - 1, d, h, mi, s);
  const fixed = fixedOffset(zone);
  if (fixed !== null) return wall - fixed;
  try {
    const day = Math.floor(wall / DAY_MS);
    return zonedTimeMs(day, (wall - day * DAY_MS) / 60_000, zone);
  } catch {
    return null;
  }
}

// timestamp(...) in epoch ms, for the forms with literal arguments; null otherwise.
export function evalTimestamp(args: string[], timeZone: string): number | null {
  const strings = args.map(stringOf);
  if (args.length === 1 && strings[0] !== null) {
    const text = strings[0].trim();
    const plain = /^(\d{4})-(\d{1,2})-(\d{1,2})(?:[ T](\d{1,2}):(\d{2})(?::(\d{2}))?)?$/.exec(text);
    if (plain) {
      const [, y, mo, d, h = '0', mi = '0', s = '0'] = plain;
      return wallTime(timeZone, +y, +mo, +d, +h, +mi, +s);
    }
    // With a zone of its own ("02 Jan 2024 09:30 +0800", "...Z").
    if (/(?:GMT|UTC|Z|[+-]\d{2}:?\d{2})\s*$/i.test(text)) {
      const t = Date.parse(text);
      return Number.isFinite(t) ? t : null;
    }
    return null;
  }
  const zone = strings[0] !== null ? strings[0] : timeZone;
  const nums = (strings[0] !== null ? args.slice(1) : args).map((a) => (/^\d+$/.test(a.trim()) ? Number(a) : NaN));
  if (nums.length < 3 || nums.length > 6) return null;
  const [y, mo, d, h = 0, mi = 0, s = 0] = nums;
  return wallTime(zone, y, mo, d, h, mi, s);
}

// The default of the time input assigned to `varId`, when it is a literal timestamp(...).
export function timeInputDefault(code: string, varId: string, timeZone: string): number | null {
  const escaped = varId.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  const call = new RegExp(`(?:^|[^A-Za-z0-9_.])${escaped}\\s*(?::=|=)\\s*input\\.time\\s*\\(`, 'm').exec(code);
  if (!call) return null;
  const args = callArgs(code, call.index + call[0].length);
  if (!args || args.length === 0) return null;
  const named = args.find((a) => /^defval\s*=/.test(a));
  const first = named ? named.replace(/^defval\s*=\s*/, '') : /^[A-Za-z_]\w*\s*=(?!=)/.test(args[0]) ? null : args[0];
  if (!first) return null;
  const ts = /^timestamp\s*\(/.exec(first);
  if (!ts) return null;
  const inner = callArgs(first, ts[0].length);
  return inner ? evalTimestamp(inner, timeZone) : null;
}

// Input declarations with the time defaults the engine leaves out.
export function withTimeDefaults(metas: Record<string, unknown>[], code: string, timeZone: string): Record<string, unknown>[] {
  return metas.map((m) => {
    if (m.type !== 'time' || typeof m.defval === 'number' || typeof m.varId !== 'string') return m;
    const defval = timeInputDefault(code, m.varId, timeZone);
    return defval === null ? m : { ...m, defval };
  });
}
