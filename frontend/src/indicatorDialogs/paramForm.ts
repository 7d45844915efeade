// Reading the parameter dialog's texts back into numbers: a decimal key takes the leading
// decimal number of its text, any other key the leading whole number; a number is clamped
// to the key's bounds, a text without one keeps the current value.

import { paramMetaOf } from '../indicators/paramMeta';

export function readParam(key: string, text: string, current: number): number {
  const meta = paramMetaOf(key);
  const value = meta.decimal ? Number.parseFloat(text) : Number.parseInt(text, 10);
  if (!Number.isFinite(value)) return current;
  let v = Math.max(meta.min, value);
  if (meta.max !== undefined) v = Math.min(meta.max, v);
  return v;
}

// The full parameter map of the instance, in its order, from the form's texts.
export function readParams(params: Readonly<Record<string, number>>, texts: Readonly<Record<string, string>>): Record<string, number> {
  const out: Record<string, number> = {};
  for (const [key, current] of Object.entries(params)) {
    out[key] = readParam(key, texts[key] ?? String(current), current);
  }
  return out;
}

export const paramTexts = (params: Readonly<Record<string, number>>): Record<string, string> =>
  Object.fromEntries(Object.entries(params).map(([k, v]) => [k, String(v)]));
