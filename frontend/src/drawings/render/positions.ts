// Long and short positions: target and stop zones around the entry, with their figures.

import { positionStats } from '../figures';
import type { Painter } from './paintContext';
import { drawLabelPill, formatPrice, pen, strokeSegment } from './paintKit';

const position: Painter = (c) => {
  const { ctx, p, item } = c;
  if (p.length < 3) return;
  const [entry, target, stop] = p;
  const rightEnd = Math.abs(target.x - entry.x) > 40 ? target.x : entry.x + 150;
  const left = Math.min(entry.x, rightEnd);
  const width = Math.max(90, Math.abs(rightEnd - entry.x));
  const zone = (row: number, fill: string, stroke: string) => {
    const top = Math.min(entry.y, row);
    const h = Math.abs(row - entry.y);
    ctx.fillStyle = fill;
    ctx.fillRect(left, top, width, h);
    pen(ctx, stroke, 1);
    ctx.strokeRect(left, top, width, h);
  };
  zone(target.y, 'rgba(38, 166, 154, 0.24)', '#26a69a');
  zone(stop.y, 'rgba(239, 83, 80, 0.24)', '#ef5350');
  pen(ctx, '#d1d4dc', 1.5);
  strokeSegment(ctx, { x: left, y: entry.y }, { x: left + width, y: entry.y });
  const [e, t, s] = item.points;
  const st = positionStats(item.tool_type, e.price, t.price, s.price);
  drawLabelPill(ctx, left + 6, target.y, `止盈 ${formatPrice(t.price)} (${st.rewardPct >= 0 ? '+' : ''}${st.rewardPct.toFixed(2)}%)`, '#26a69a');
  drawLabelPill(ctx, left + 6, entry.y, `盈亏比 1:${st.riskRewardRatio.toFixed(2)}`, '#1e222d');
  drawLabelPill(ctx, left + 6, stop.y, `止损 ${formatPrice(s.price)} (-${Math.abs(st.riskPct).toFixed(2)}%)`, '#ef5350');
};

export const POSITION_PAINTERS: Record<string, Painter> = {
  long_position: position,
  short_position: position,
};
