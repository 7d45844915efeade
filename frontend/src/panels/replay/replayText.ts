import type { Candle } from '../../types';

export const REPLAY_SPEEDS = [1, 2, 5, 10] as const;

// Milliseconds between automatic steps at a speed.
export const replayInterval = (speed: number) => Math.max(80, Math.round(1000 / speed));

// "{cutoff + 1}/{n} · {date} · 收 {close}", the date and close of the cut-off bar; the date
// is the China date (as on the axis), whatever the page's own time zone.
export function replayProgress(candles: readonly Candle[], cutoff: number): string {
  const bar = candles[cutoff];
  const head = `${cutoff + 1}/${candles.length}`;
  if (!bar) return `${head} · --`;
  const ms = bar.date_ms ? bar.date_ms : bar.time * 1000;
  return `${head} · ${new Date(ms).toLocaleDateString('zh-CN', { timeZone: 'Asia/Shanghai' })} · 收 ${bar.close.toFixed(2)}`;
}
