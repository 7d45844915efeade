// Dividend ("D") and earnings ("E") badges along the bottom of the main pane, above the
// series. Placement follows every pan and zoom.

import type { IPrimitivePaneView } from 'lightweight-charts';
import type { ChartEvent } from '../../types';
import { toChartTime } from '../../kit/chinaTime';
import { hitBadge, placeBadges, type PlacedBadge } from '../../kit/eventBadges';
import { PaneView, SeriesPrimitive } from '../../kit/primitiveBase';

export interface EventBadgesState {
  events: readonly ChartEvent[];
  barTimes: readonly number[];
  visible: boolean;
  isDark: boolean;
}

const FONT = '600 10.5px -apple-system, BlinkMacSystemFont, Roboto, sans-serif';
const RADIUS = 9.5;

function pentagon(ctx: CanvasRenderingContext2D, x: number, y: number, g: number): void {
  const top = y - 9.5 - g;
  const shoulder = y - 4.5;
  const half = 9 + g;
  const bottom = y + 9.5 + g;
  const r = 2.5;
  ctx.beginPath();
  ctx.moveTo(x, top);
  ctx.lineTo(x + half, shoulder);
  ctx.arcTo(x + half, bottom, x - half, bottom, r);
  ctx.arcTo(x - half, bottom, x - half, shoulder, r);
  ctx.lineTo(x - half, shoulder);
  ctx.closePath();
}

export class EventBadgesPrimitive extends SeriesPrimitive {
  private state: EventBadgesState = { events: [], barTimes: [], visible: true, isDark: false };
  private placed: PlacedBadge[] = [];
  private readonly view = new PaneView('top', (ctx, size) => this.draw(ctx, size.height));

  setState(state: EventBadgesState): void {
    this.state = state;
    this.place();
    this.redraw();
  }

  // The badge under a point of the pane, or null.
  hitTestBadge(x: number, y: number): PlacedBadge | null {
    return hitBadge(this.placed, x, y);
  }

  placedBadges(): readonly PlacedBadge[] {
    return this.placed;
  }

  updateAllViews(): void {
    this.place();
  }

  paneViews(): readonly IPrimitivePaneView[] {
    return [this.view];
  }

  protected onDetached(): void {
    this.placed = [];
  }

  private place(): void {
    const { events, barTimes, visible } = this.state;
    const chart = this.chart;
    if (!chart || !visible || events.length === 0 || barTimes.length === 0) {
      this.placed = [];
      return;
    }
    const scale = chart.timeScale();
    this.placed = placeBadges(events, barTimes, (t) => scale.timeToCoordinate(toChartTime(t) as never));
  }

  private draw(ctx: CanvasRenderingContext2D, height: number): void {
    const dark = this.state.isDark;
    const y = height - 15;
    ctx.save();
    ctx.font = FONT;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    for (const badge of this.placed) {
      badge.y = y;
      const x = Math.round(badge.x) + 0.5;
      const dividend = badge.event.kind === 'D';
      const outline = dividend ? '#2962ff' : '#089981';
      ctx.fillStyle = dark ? 'rgba(19, 23, 34, 0.9)' : 'rgba(255, 255, 255, 0.92)';
      if (dividend) {
        ctx.beginPath();
        ctx.arc(x, y, RADIUS + 1.8, 0, Math.PI * 2);
      } else {
        pentagon(ctx, x, y, 1.8);
      }
      ctx.fill();
      ctx.fillStyle = dark ? '#131722' : '#ffffff';
      ctx.strokeStyle = outline;
      ctx.lineWidth = 1.6;
      if (dividend) {
        ctx.beginPath();
        ctx.arc(x, y, RADIUS, 0, Math.PI * 2);
      } else {
        pentagon(ctx, x, y, 0);
      }
      ctx.fill();
      ctx.stroke();
      ctx.fillStyle = outline;
      ctx.fillText(dividend ? 'D' : badge.event.kind || 'E', x, y + (dividend ? 0.5 : 1.5));
    }
    ctx.restore();
  }
}
