// Enabled price alerts and the position cost of the active instrument as dashed lines
// across the main pane, with their labels at the right; lines whose price lies off screen
// become pills stacked at the top and bottom edges. Drawn above the series.

import type { IPrimitivePaneView } from 'lightweight-charts';
import { buildPriceLines, layoutPriceLines, lineText, type PriceLinesData, type PriceLinesLayout } from './priceLines';
import { PaneView, roundRect, SeriesPrimitive } from '../../kit/primitiveBase';

const FONT = "600 10.5px -apple-system, BlinkMacSystemFont, 'SF Pro Text', Roboto, sans-serif";
const EMPTY: PriceLinesLayout = { drawn: [], above: [], below: [] };

export class PriceLinesPrimitive extends SeriesPrimitive {
  private data: PriceLinesData | null = null;
  private last: PriceLinesLayout = EMPTY;
  private readonly view = new PaneView('top', (ctx, size) => this.draw(ctx, size.width, size.height));

  setData(data: PriceLinesData): void {
    this.data = data;
    this.redraw();
  }

  // What the last redraw drew (for the pane's tests and tools).
  lastLayout(): PriceLinesLayout {
    return this.last;
  }

  paneViews(): readonly IPrimitivePaneView[] {
    return [this.view];
  }

  private draw(ctx: CanvasRenderingContext2D, width: number, height: number): void {
    const series = this.series;
    if (!series || !this.data) {
      this.last = EMPTY;
      return;
    }
    const lines = buildPriceLines(this.data, (p) => series.priceToCoordinate(p));
    const layout = layoutPriceLines(lines, height);
    this.last = layout;
    const dark = this.data.isDark;
    ctx.save();
    ctx.font = FONT;
    ctx.textBaseline = 'middle';
    for (const line of layout.drawn) {
      const y = Math.round(line.y) + 0.5;
      const position = line.kind === 'position';
      ctx.globalAlpha = position ? 0.92 : 0.85;
      ctx.strokeStyle = line.color;
      ctx.lineWidth = position ? 1.4 : 1.15;
      ctx.setLineDash(position ? [6, 3, 2, 3] : [5, 4]);
      ctx.beginPath();
      ctx.moveTo(0, y);
      ctx.lineTo(width, y);
      ctx.stroke();
      ctx.globalAlpha = 1;
      const text = lineText(line);
      const w = ctx.measureText(text).width + 14;
      const left = Math.max(8, width - w - 10);
      const top = Math.max(4, Math.min(height - 22, line.y - 9));
      this.box(ctx, left, top, w, text, line.color, dark ? 'rgba(19, 23, 34, 0.92)' : 'rgba(255, 255, 255, 0.94)', false);
    }
    const pill = (line: (typeof layout.above)[number], top: number, arrow: string) => {
      const text = `${arrow} ${lineText(line)}`;
      const w = ctx.measureText(text).width + 14;
      this.box(ctx, Math.max(8, width - w - 10), top, w, text, line.color, dark ? 'rgba(19, 23, 34, 0.88)' : 'rgba(255, 255, 255, 0.92)', true);
    };
    layout.above.forEach((line, i) => pill(line, 6 + i * 22, '▲'));
    layout.below.forEach((line, i) => pill(line, height - 26 - i * 22, '▼'));
    ctx.restore();
  }

  private box(ctx: CanvasRenderingContext2D, left: number, top: number, w: number, text: string, color: string, fill: string, dashed: boolean) {
    roundRect(ctx, left, top, w, 18, 4);
    ctx.fillStyle = fill;
    ctx.fill();
    ctx.setLineDash(dashed ? [3, 2] : []);
    ctx.lineWidth = 1;
    ctx.strokeStyle = color;
    ctx.stroke();
    ctx.setLineDash([]);
    ctx.fillStyle = color;
    ctx.fillText(text, left + 7, top + 9);
  }
}
