// Shared plumbing of the chart's drawing primitives: what the chart hands over when a
// primitive is attached to a series, and drawing in the pane's media coordinates.

import type {
  IChartApi,
  IPrimitivePaneRenderer,
  IPrimitivePaneView,
  ISeriesApi,
  ISeriesPrimitive,
  PrimitivePaneViewZOrder,
  SeriesAttachedParameter,
  SeriesType,
  Time,
} from 'lightweight-charts';

export type RenderTarget = Parameters<IPrimitivePaneRenderer['draw']>[0];
export type MediaDraw = (ctx: CanvasRenderingContext2D, size: { width: number; height: number }) => void;

export class PaneView implements IPrimitivePaneView {
  constructor(
    private readonly order: PrimitivePaneViewZOrder,
    private readonly paint: MediaDraw,
  ) {}
  zOrder(): PrimitivePaneViewZOrder {
    return this.order;
  }
  renderer(): IPrimitivePaneRenderer {
    return {
      draw: (target: RenderTarget) =>
        target.useMediaCoordinateSpace(({ context, mediaSize }) => {
          if (mediaSize.width > 0 && mediaSize.height > 0) this.paint(context, mediaSize);
        }),
    };
  }
}

export abstract class SeriesPrimitive implements ISeriesPrimitive<Time> {
  protected chart: IChartApi | null = null;
  protected series: ISeriesApi<SeriesType> | null = null;
  private requestUpdate: (() => void) | null = null;

  attached(param: SeriesAttachedParameter<Time>): void {
    this.chart = param.chart as IChartApi;
    this.series = param.series;
    this.requestUpdate = param.requestUpdate;
    this.onAttached();
  }

  detached(): void {
    this.chart = null;
    this.series = null;
    this.requestUpdate = null;
    this.onDetached();
  }

  protected onAttached(): void {}
  protected onDetached(): void {}

  // Asks the chart to draw again.
  protected redraw(): void {
    this.requestUpdate?.();
  }

  abstract paneViews(): readonly IPrimitivePaneView[];
}

// A rounded rectangle path.
export function roundRect(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, r: number): void {
  ctx.beginPath();
  ctx.moveTo(x + r, y);
  ctx.arcTo(x + w, y, x + w, y + h, r);
  ctx.arcTo(x + w, y + h, x, y + h, r);
  ctx.arcTo(x, y + h, x, y, r);
  ctx.arcTo(x, y, x + w, y, r);
  ctx.closePath();
}

// "#rrggbb" with an alpha as rgba(); any other colour text is used as it is.
export function withAlpha(color: string, alpha: number): string {
  const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(color);
  if (!m) return color;
  return `rgba(${parseInt(m[1], 16)},${parseInt(m[2], 16)},${parseInt(m[3], 16)},${alpha})`;
}
