// Bars for the browser tests, on China time (UTC+8), in the page's candle shape.

const DAY = 86_400;
// Unix seconds of a China wall-clock time.
export const chinaTime = (y, m, d, h = 0, mi = 0) => Date.UTC(y, m - 1, d, h, mi) / 1000 - 8 * 3600;

// `count` weekday bars at China midnight ending on `last` (unix seconds), around `base`,
// prices rounded to `decimals`.
export function dailyBars(count, { last = chinaTime(2024, 6, 28), base = 100, amp = 5, decimals = 2 } = {}) {
  const times = [];
  for (let t = last; times.length < count; t -= DAY) {
    const wd = new Date((t + 8 * 3600) * 1000).getUTCDay();
    if (wd !== 0 && wd !== 6) times.unshift(t);
  }
  const r = (v) => Number(v.toFixed(decimals));
  return times.map((time, i) => {
    const close = r(base + Math.sin(i / 6) * amp + Math.cos(i / 17) * amp * 0.6);
    const open = r(close - Math.sin(i / 2) * amp * 0.15);
    return {
      time,
      date_ms: time * 1000,
      open,
      close,
      high: r(Math.max(open, close) + amp * 0.12),
      low: r(Math.min(open, close) - amp * 0.12),
      volume: 1e6 + (i % 7) * 2e5,
      turnover: 1e8,
    };
  });
}

// Five-minute A-share bars (09:35-11:30, 13:05-15:00) of the given China days.
export function fiveMinuteBars(days) {
  const out = [];
  for (const [y, m, d] of days) {
    for (const [h, mi] of [
      [9, 30],
      [13, 0],
    ]) {
      for (let k = 1; k <= 24; k++) {
        const time = chinaTime(y, m, d, h, mi) + k * 300;
        const close = Number((50 + Math.sin(out.length / 5)).toFixed(2));
        out.push({ time, date_ms: time * 1000, open: close, high: close + 0.1, low: close - 0.1, close, volume: 5e4, turnover: 2.5e6 });
      }
    }
  }
  return out;
}
