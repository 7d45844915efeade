// Bars for the chart timings: `count` weekday bars ending on 2024-12-31, China midnight.
export function bars(count) {
  const out = [];
  const day = 86_400;
  let t = Math.floor(Date.UTC(2024, 11, 31) / 1000) - 8 * 3600;
  while (out.length < count) {
    const wd = new Date((t + 8 * 3600) * 1000).getUTCDay();
    if (wd !== 0 && wd !== 6) out.push(t);
    t -= day;
  }
  return out.reverse().map((time, i) => {
    const close = Number((100 + Math.sin(i / 40) * 20 + Math.sin(i / 7) * 3 + i * 0.002).toFixed(2));
    const open = Number((close - Math.sin(i / 3)).toFixed(2));
    return { time, date_ms: time * 1000, open, close, high: Math.max(open, close) + 0.8, low: Math.min(open, close) - 0.8, volume: 1e6 + (i % 13) * 1e5, turnover: 0 };
  });
}
