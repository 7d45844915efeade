// Number and date texts shared by the panels.

const finite = (v: number | null | undefined): v is number => typeof v === 'number' && Number.isFinite(v);

// Two decimals, "--" when absent or not finite.
export function fixed2(v: number | null | undefined): string {
  return finite(v) ? v.toFixed(2) : '--';
}

// "+1.23%" for zero and above, "-1.23%" below.
export function signedPct(v: number): string {
  return `${v >= 0 ? '+' : ''}${v.toFixed(2)}%`;
}

// Amounts: "1.23亿" from 1e8, "4.56万" from 1e4, else two decimals; "--" when absent.
export function amountText(v: number | null | undefined): string {
  if (!finite(v)) return '--';
  const sign = v < 0 ? '-' : '';
  const a = Math.abs(v);
  if (a >= 1e8) return `${sign}${(a / 1e8).toFixed(2)}亿`;
  if (a >= 1e4) return `${sign}${(a / 1e4).toFixed(2)}万`;
  return `${sign}${a.toFixed(2)}`;
}

// A signed money amount: "+1.23万" from 10,000, else a whole number ("-350").
export function signedWanAmount(v: number): string {
  const a = Math.abs(v);
  const text = a >= 1e4 ? `${(a / 1e4).toFixed(2)}万` : String(Math.round(a));
  return `${v < 0 ? '-' : '+'}${text}`;
}

const pad2 = (n: number) => String(n).padStart(2, '0');

// Epoch seconds as the China date "YYYY-MM-DD".
export function chinaDate(sec: number): string {
  const d = new Date((sec + 8 * 3600) * 1000);
  return `${d.getUTCFullYear()}-${pad2(d.getUTCMonth() + 1)}-${pad2(d.getUTCDate())}`;
}

// A text that reads as a finite number (the whole text, blanks aside), else null.
export function numberOf(text: string): number | null {
  if (text.trim() === '') return null;
  const n = Number(text);
  return Number.isFinite(n) ? n : null;
}
