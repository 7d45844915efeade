// Paths, chart patterns and Elliott waves (fills, the open path, guides, ratios and point
// labels), and the free strokes of the brush and the highlighter.

import { abcdRatios, classifyHarmonic, cypherRatios } from '../figures';
import { colorOf, lineWidthOf } from '../styleValues';
import { ownPen, type PaintContext, type Painter } from './paintContext';
import { drawLabelPill, fillPolygon, pen, strokePath, strokeSegment, withAlpha, type Pt } from './paintKit';

export const POINT_LABELS: Readonly<Record<string, readonly string[]>> = {
  harmonic_xabcd: ['X', 'A', 'B', 'C', 'D'],
  cypher_pattern: ['X', 'A', 'B', 'C', 'D'],
  head_shoulders: ['左底', '左肩', '颈1', '头部', '颈2', '右肩', '右底'],
  abcd_pattern: ['A', 'B', 'C', 'D'],
  triangle_pattern: ['A', 'B', 'C', 'D'],
  three_drives: ['0', '1', 'A', '2', 'B', '3', 'C'],
  elliott_correction: ['0', 'A', 'B', 'C'],
  elliott_triangle: ['0', 'A', 'B', 'C', 'D', 'E'],
  elliott_double_combo: ['0', 'W', 'X', 'Y'],
  elliott_triple_combo: ['0', 'W', 'X', 'Y', 'X', 'Z'],
};

const PURPLE = '#7c3aed';

function fills(c: PaintContext): void {
  const { ctx, p, item } = c;
  const tri = (i: number, j: number, k: number, fill: string) => {
    if (p.length > Math.max(i, j, k)) fillPolygon(ctx, [p[i], p[j], p[k]], fill);
  };
  switch (item.tool_type) {
    case 'harmonic_xabcd':
    case 'cypher_pattern':
      if (p.length >= 5) {
        tri(0, 1, 2, withAlpha(c.color, 0.14));
        tri(2, 3, 4, withAlpha('#a855f7', 0.16));
      }
      break;
    case 'abcd_pattern':
      tri(0, 1, 2, withAlpha(c.color, 0.14));
      tri(1, 2, 3, withAlpha(PURPLE, 0.14));
      break;
    case 'triangle_pattern':
      if (p.length >= 4) fillPolygon(ctx, [p[0], p[2], p[3], p[1]], withAlpha(c.color, 0.1));
      break;
    case 'three_drives':
      tri(0, 1, 2, withAlpha(c.color, 0.1));
      tri(2, 3, 4, withAlpha('#f59e0b', 0.1));
      tri(4, 5, 6, withAlpha('#26a69a', 0.12));
      break;
  }
}

function dashed(ctx: CanvasRenderingContext2D, color: string, dash: number[], pairs: readonly [Pt, Pt][]): void {
  pen(ctx, color, 1, dash);
  for (const [a, b] of pairs) strokeSegment(ctx, a, b);
}

function extras(c: PaintContext): void {
  const { ctx, p, item } = c;
  const [X, A, B, C, D] = p;
  switch (item.tool_type) {
    case 'path': {
      if (p.length < 2) return;
      const last = p[p.length - 1];
      const prev = p[p.length - 2];
      const angle = Math.atan2(last.y - prev.y, last.x - prev.x);
      ownPen(c);
      ctx.setLineDash([]);
      for (const turn of [-Math.PI / 6, Math.PI / 6]) {
        strokeSegment(ctx, last, { x: last.x - 10 * Math.cos(angle + turn), y: last.y - 10 * Math.sin(angle + turn) });
      }
      return;
    }
    case 'harmonic_xabcd': {
      if (p.length < 5) return;
      dashed(
        ctx,
        withAlpha(c.color, 0.65),
        [3, 3],
        [
          [X, B],
          [A, C],
          [X, D],
        ],
      );
      const r = classifyHarmonic(item.points);
      if (r) drawLabelPill(ctx, D.x + 8, D.y, `${r.patternName} (${r.adXa.toFixed(3)})`, PURPLE);
      return;
    }
    case 'cypher_pattern': {
      if (p.length < 5) return;
      dashed(
        ctx,
        withAlpha(c.color, 0.65),
        [3, 3],
        [
          [X, C],
          [A, C],
          [X, D],
        ],
      );
      const r = cypherRatios(item.points);
      if (r) drawLabelPill(ctx, D.x + 8, D.y, `赛福 CD/XC=${r.cdXc.toFixed(3)}`, '#0284c7');
      return;
    }
    case 'head_shoulders': {
      if (p.length < 5) return;
      const n1 = p[2];
      const n2 = p[4];
      const v = { x: n2.x - n1.x, y: n2.y - n1.y };
      pen(ctx, '#f59e0b', 1, [5, 4]);
      strokeSegment(ctx, { x: n1.x - 0.4 * v.x, y: n1.y - 0.4 * v.y }, { x: n2.x + 1.2 * v.x, y: n2.y + 1.2 * v.y });
      return;
    }
    case 'abcd_pattern': {
      if (p.length < 4) return;
      const [a, b, cc, d] = item.points;
      const r = abcdRatios(a, b, cc, d);
      drawLabelPill(ctx, p[3].x + 8, p[3].y, `ABCD (${r.bcAb.toFixed(2)} / ${r.cdBc.toFixed(2)})`, PURPLE);
      return;
    }
    case 'triangle_pattern':
      if (p.length >= 4)
        dashed(
          ctx,
          '#f59e0b',
          [5, 3],
          [
            [p[0], p[2]],
            [p[1], p[3]],
          ],
        );
      return;
    case 'elliott_triangle':
      if (p.length >= 5)
        dashed(
          ctx,
          '#38bdf8',
          [4, 3],
          [
            [p[1], p[3]],
            [p[2], p[4]],
          ],
        );
      return;
  }
}

function labels(c: PaintContext): void {
  const { ctx, p, item } = c;
  if (item.tool_type === 'elliott_wave') {
    p.forEach((q, i) => drawLabelPill(ctx, q.x - 10, q.y - 16, `(${i})`, c.color));
    return;
  }
  const names = POINT_LABELS[item.tool_type];
  if (!names) return;
  p.forEach((q, i) => drawLabelPill(ctx, q.x - 8, q.y - 16, names[i] ?? String(i), '#1e222d'));
}

const pattern: Painter = (c) => {
  if (c.p.length < 2) return;
  fills(c);
  ownPen(c);
  strokePath(c.ctx, c.p);
  extras(c);
  labels(c);
};

const stroke: Painter = (c) => {
  const { ctx, p, item } = c;
  if (p.length < 2) return;
  const highlighter = item.tool_type === 'highlighter';
  ctx.save();
  ctx.lineCap = 'round';
  ctx.lineJoin = 'round';
  if (highlighter) pen(ctx, withAlpha(colorOf(item.style, '#facc15'), 0.35), Math.max(12, lineWidthOf(item.style, 14)));
  else pen(ctx, c.color, c.width);
  ctx.beginPath();
  ctx.moveTo(p[0].x, p[0].y);
  for (let i = 1; i < p.length - 1; i++) {
    const m = { x: (p[i].x + p[i + 1].x) / 2, y: (p[i].y + p[i + 1].y) / 2 };
    ctx.quadraticCurveTo(p[i].x, p[i].y, m.x, m.y);
  }
  ctx.lineTo(p[p.length - 1].x, p[p.length - 1].y);
  ctx.stroke();
  ctx.restore();
};

const PATTERN_TOOLS = [
  'path',
  'harmonic_xabcd',
  'cypher_pattern',
  'head_shoulders',
  'abcd_pattern',
  'triangle_pattern',
  'three_drives',
  'elliott_wave',
  'elliott_correction',
  'elliott_triangle',
  'elliott_double_combo',
  'elliott_triple_combo',
];

export const PATTERN_PAINTERS: Record<string, Painter> = {
  ...Object.fromEntries(PATTERN_TOOLS.map((t) => [t, pattern])),
  brush: stroke,
  highlighter: stroke,
};
