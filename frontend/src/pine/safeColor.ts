// Colours from a script reach the page only as colour values the browser accepts as
// colours; anything else falls back.

const SHAPE = /^(#[0-9a-fA-F]{3,8}|[a-zA-Z]{3,24}|(rgb|rgba|hsl|hsla)\([0-9.,%\s/+-]{1,60}\))$/;

// The browser's verdict per colour text: a result repeats a few colours over every point.
const verdicts = new Map<string, boolean>();
const MAX_VERDICTS = 4096;

function accepted(t: string): boolean {
  let ok = verdicts.get(t);
  if (ok === undefined) {
    const css = (globalThis as { CSS?: { supports?(p: string, v: string): boolean } }).CSS;
    ok = SHAPE.test(t) && (!css?.supports || css.supports('color', t));
    if (verdicts.size >= MAX_VERDICTS) verdicts.clear();
    verdicts.set(t, ok);
  }
  return ok;
}

export function safeColor(v: unknown, fallback: string): string {
  if (typeof v !== 'string') return fallback;
  const t = v.trim();
  if (t.length === 0 || t.length > 64 || !accepted(t)) return fallback;
  return t;
}

// A colour or "na" (drawn as nothing).
export function safeColorOrNa(v: unknown, fallback = 'na'): string {
  return v === 'na' ? 'na' : safeColor(v, fallback);
}
