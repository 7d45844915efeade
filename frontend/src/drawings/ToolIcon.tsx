// One 28 × 28 line icon per stored drawing tool: strokes in the current text colour, 1 px,
// round caps and joins; anchor dots hollow, filled with the theme background.

import type { ReactNode } from 'react';

type Shape =
  | ['line', number, number, number, number]
  | ['dash', number, number, number, number]
  | ['poly', string]
  | ['path', string]
  | ['dot', number, number]
  | ['ring', number, number, number]
  | ['rect', number, number, number, number]
  | ['fill', string]
  | ['text', number, number, string];

const dots = (...xy: number[]): Shape[] => {
  const out: Shape[] = [];
  for (let i = 0; i + 1 < xy.length; i += 2) out.push(['dot', xy[i], xy[i + 1]]);
  return out;
};
const zig = (pts: string): Shape[] => {
  const xy = pts.split(/[ ,]+/).map(Number);
  return [['poly', pts], ...dots(...xy)];
};

const ICONS: Record<string, Shape[]> = {
  trend_line: [['line', 6, 22, 22, 6], ...dots(6, 22, 22, 6)],
  ray: [['line', 6, 20, 25, 7], ...dots(6, 20, 14, 14.5)],
  info_line: [['line', 5, 21, 18, 8], ['rect', 14, 17, 10, 6], ['line', 16, 20, 22, 20], ...dots(5, 21, 18, 8)],
  extended_line: [['line', 3, 22, 25, 6], ...dots(10, 17, 18, 11)],
  horizontal_line: [['line', 3, 14, 25, 14], ...dots(14, 14)],
  horizontal_ray: [['line', 8, 14, 25, 14], ...dots(8, 14)],
  vertical_line: [['line', 14, 3, 14, 25], ...dots(14, 14)],
  parallel_channel: [['line', 4, 17, 20, 7], ['line', 8, 24, 24, 14], ['dash', 6, 20.5, 22, 10.5], ...dots(4, 17, 20, 7, 24, 14)],
  pitchfork: [['line', 5, 17, 25, 16], ['line', 12, 9, 25, 8], ['line', 14, 22, 25, 22], ['line', 12, 9, 14, 22], ...dots(5, 17, 12, 9, 14, 22)],
  fib_retracement: [
    ['line', 5, 6, 23, 6],
    ['line', 5, 10, 23, 10],
    ['line', 5, 14, 23, 14],
    ['line', 5, 18, 23, 18],
    ['line', 5, 22, 23, 22],
    ['dash', 5, 22, 23, 6],
    ...dots(5, 22, 23, 6),
  ],
  fib_extension: [['poly', '4,21 10,9 14,16'], ['line', 14, 6, 24, 6], ['line', 14, 11, 24, 11], ['line', 14, 16, 24, 16], ...dots(4, 21, 10, 9, 14, 16)],
  fib_channel: [['line', 4, 14, 20, 4], ['line', 6, 19, 22, 9], ['dash', 8, 24, 24, 14], ...dots(4, 14, 20, 4, 8, 24)],
  fib_time_zone: [
    ['line', 5, 4, 5, 24],
    ['line', 8, 4, 8, 24],
    ['line', 11, 4, 11, 24],
    ['line', 16, 4, 16, 24],
    ['line', 24, 4, 24, 24],
    ...dots(5, 14, 8, 14),
  ],
  fib_speed_fan: [['line', 5, 23, 24, 5], ['line', 5, 23, 24, 12], ['line', 5, 23, 24, 18], ['line', 5, 23, 12, 4], ['line', 5, 23, 18, 4], ...dots(5, 23)],
  fib_trend_time: [['poly', '4,20 9,10 12,18'], ['line', 16, 4, 16, 24], ['line', 20, 4, 20, 24], ['line', 24, 4, 24, 24], ...dots(4, 20, 9, 10, 12, 18)],
  fib_circles: [['ring', 14, 14, 4], ['ring', 14, 14, 7], ['ring', 14, 14, 10.5], ['line', 14, 14, 21.5, 6.5], ...dots(14, 14, 21.5, 6.5)],
  fib_spiral: [['path', 'M14 14 a2 2 0 0 1 2 2 a4 4 0 0 1 -4 4 a6 6 0 0 1 -6 -6 a9 9 0 0 1 9 -9 a10 10 0 0 1 9 9'], ...dots(14, 14)],
  fib_speed_arcs: [
    ['path', 'M8 20 a12 12 0 0 1 12 -12'],
    ['path', 'M12 20 a8 8 0 0 1 8 -8'],
    ['path', 'M16 20 a4 4 0 0 1 4 -4'],
    ['dash', 20, 20, 6, 6],
    ...dots(20, 20, 6, 6),
  ],
  fib_wedge: [['poly', '24,6 5,20 24,22'], ['path', 'M15 12.6 a11 11 0 0 1 1 8.4'], ['path', 'M20 9 a16 16 0 0 1 2 12.8'], ...dots(5, 20, 24, 6, 24, 22)],
  pitchfan: [['line', 5, 20, 24, 5], ['line', 5, 20, 24, 10], ['line', 5, 20, 24, 15], ['line', 19, 6, 21, 18], ...dots(5, 20, 19, 6, 21, 18)],
  gann_box: [['rect', 5, 6, 18, 16], ['dash', 11, 6, 11, 22], ['dash', 17, 6, 17, 22], ['dash', 5, 14, 23, 14], ['line', 5, 22, 23, 6], ...dots(5, 22, 23, 6)],
  gann_square_fixed: [['rect', 6, 6, 16, 16], ['line', 6, 6, 22, 22], ['line', 6, 22, 22, 6], ['line', 14, 6, 14, 22], ...dots(6, 22, 22, 6)],
  gann_square: [['rect', 6, 6, 16, 16], ['ring', 14, 14, 8], ['dash', 14, 6, 14, 22], ['dash', 6, 14, 22, 14], ...dots(6, 22, 22, 6)],
  gann_fan: [
    ['line', 5, 23, 24, 4],
    ['line', 5, 23, 24, 11],
    ['line', 5, 23, 24, 17],
    ['line', 5, 23, 11, 4],
    ['line', 5, 23, 17, 4],
    ['line', 5, 23, 24, 23],
    ...dots(5, 23),
  ],
  harmonic_xabcd: [['fill', '4,20 9,7 13,15'], ...zig('4,20 9,7 13,15 18,9 24,22')],
  cypher_pattern: [['dash', 4, 21, 17, 5], ...zig('4,21 9,9 13,15 17,5 24,20')],
  head_shoulders: [['poly', '3,22 7,14 10,18 14,6 18,18 21,14 25,22'], ['dash', 5, 18, 25, 18], ...dots(7, 14, 14, 6, 21, 14)],
  abcd_pattern: zig('4,21 10,7 16,15 24,5'),
  triangle_pattern: [['line', 4, 6, 24, 13], ['line', 4, 22, 24, 15], ...zig('4,6 8,21 14,10 19,17')],
  three_drives: zig('3,22 7,14 10,18 15,10 18,14 22,5 25,9'),
  elliott_wave: zig('3,22 8,14 11,18 17,7 20,12 25,4'),
  elliott_correction: zig('4,6 11,19 16,11 24,23'),
  elliott_triangle: zig('3,5 8,22 13,9 17,19 21,12 25,16'),
  elliott_double_combo: zig('4,6 11,17 16,11 24,22'),
  elliott_triple_combo: zig('3,5 8,14 12,10 16,18 20,13 25,23'),
  cyclic_lines: [['line', 5, 4, 5, 24], ['line', 11, 4, 11, 24], ['dash', 17, 4, 17, 24], ['dash', 23, 4, 23, 24], ...dots(5, 14, 11, 14)],
  time_cycles: [['path', 'M3 21 a5 5 0 0 1 10 0'], ['path', 'M13 21 a5 5 0 0 1 10 0'], ['line', 2, 21, 26, 21], ...dots(3, 21, 13, 21)],
  sine_line: [['path', 'M3 14 C6 4 10 4 13 14 S20 24 23 14'], ['dash', 3, 14, 25, 14], ...dots(3, 14, 8, 6.5)],
  long_position: [['rect', 6, 5, 16, 18], ['line', 6, 15, 22, 15], ['poly', '10,11 14,7 18,11'], ['line', 14, 7, 14, 13], ...dots(6, 15)],
  short_position: [['rect', 6, 5, 16, 18], ['line', 6, 13, 22, 13], ['poly', '10,17 14,21 18,17'], ['line', 14, 15, 14, 21], ...dots(6, 13)],
  forecast: [['dash', 5, 20, 22, 8], ['rect', 14, 5, 10, 7], ...dots(5, 20, 22, 8)],
  bars_pattern: [
    ['line', 7, 8, 7, 20],
    ['rect', 5.5, 11, 3, 6],
    ['line', 13, 6, 13, 18],
    ['rect', 11.5, 8, 3, 7],
    ['line', 19, 10, 19, 22],
    ['rect', 17.5, 13, 3, 6],
    ['dash', 3, 4, 25, 4],
    ['dash', 3, 24, 25, 24],
  ],
  ghost_feed: [['poly', '4,18 9,13 14,16 19,9 24,11'], ['line', 9, 9, 9, 17], ['line', 19, 5, 19, 13], ['dash', 4, 23, 24, 23], ...dots(4, 18, 24, 11)],
  projection: [['path', 'M6 20 L23 9 A20 20 0 0 1 23 23 Z'], ['dash', 6, 20, 25, 16], ...dots(6, 20, 23, 9, 23, 23)],
  anchored_vwap: [['path', 'M6 19 C10 16 12 12 16 12 S21 10 24 8'], ['dash', 6, 4, 6, 24], ['path', 'M6 15 C10 12 14 9 24 5'], ...dots(6, 19)],
  frvp: [
    ['line', 5, 4, 5, 24],
    ['line', 5, 7, 12, 7],
    ['line', 5, 11, 19, 11],
    ['line', 5, 15, 23, 15],
    ['line', 5, 19, 14, 19],
    ['line', 5, 23, 9, 23],
    ['line', 24, 4, 24, 24],
  ],
  anchored_vp: [['line', 6, 4, 6, 24], ['line', 6, 8, 14, 8], ['line', 6, 12, 21, 12], ['line', 6, 16, 17, 16], ['line', 6, 20, 11, 20], ...dots(6, 24)],
  price_range: [
    ['line', 5, 6, 23, 6],
    ['line', 5, 22, 23, 22],
    ['line', 14, 8, 14, 20],
    ['poly', '11,11 14,8 17,11'],
    ['poly', '11,17 14,20 17,17'],
  ],
  date_range: [
    ['line', 6, 5, 6, 23],
    ['line', 22, 5, 22, 23],
    ['line', 8, 14, 20, 14],
    ['poly', '11,11 8,14 11,17'],
    ['poly', '17,11 20,14 17,17'],
  ],
  date_price_range: [
    ['rect', 5, 5, 18, 18],
    ['line', 14, 8, 14, 20],
    ['line', 8, 14, 20, 14],
    ['poly', '12,10 14,8 16,10'],
    ['poly', '18,12 20,14 18,16'],
  ],
  brush: [
    ['path', 'M4 20 C7 10 10 22 13 14 S19 6 24 9'],
    ['path', 'M21 22 l4 -4'],
  ],
  highlighter: [
    ['path', 'M5 19 L19 5 L23 9 L9 23 Z'],
    ['line', 5, 19, 4, 24],
    ['line', 4, 24, 9, 23],
    ['line', 16, 8, 20, 12],
  ],
  rectangle: [['rect', 5, 7, 18, 14], ...dots(5, 7, 23, 21)],
  ellipse: [['path', 'M4 14 a10 7 0 1 0 20 0 a10 7 0 1 0 -20 0'], ...dots(14, 7, 24, 14)],
  triangle: [['poly', '14,5 24,22 4,22 14,5'], ...dots(14, 5, 24, 22, 4, 22)],
  path: [['poly', '4,20 10,10 16,17 23,7'], ['poly', '18,8 23,7 23,12'], ...dots(4, 20, 10, 10, 16, 17)],
  arrow_line: [['line', 5, 22, 22, 6], ['poly', '15,6 22,6 22,13'], ...dots(5, 22)],
  arrow_up: [['poly', '14,5 22,14 17,14 17,23 11,23 11,14 6,14 14,5']],
  arrow_down: [['poly', '14,23 22,14 17,14 17,5 11,5 11,14 6,14 14,23']],
  text_note: [
    ['line', 7, 6, 21, 6],
    ['line', 14, 6, 14, 22],
    ['line', 11, 22, 17, 22],
    ['line', 7, 6, 7, 8],
    ['line', 21, 6, 21, 8],
  ],
  price_label: [['path', 'M4 14 L9 8 H24 V20 H9 Z'], ['line', 12, 14, 21, 14], ...dots(4, 14)],
  callout: [
    ['path', 'M6 6 H23 A2 2 0 0 1 25 8 V16 A2 2 0 0 1 23 18 H14 L9 23 V18 H6 A2 2 0 0 1 4 16 V8 A2 2 0 0 1 6 6 Z'],
    ['line', 8, 11, 21, 11],
    ['line', 8, 14, 17, 14],
  ],
};

export const TOOL_ICON_IDS: readonly string[] = Object.keys(ICONS);

function shapeOf(s: Shape, key: number): ReactNode {
  switch (s[0]) {
    case 'line':
      return <line key={key} x1={s[1]} y1={s[2]} x2={s[3]} y2={s[4]} />;
    case 'dash':
      return <line key={key} x1={s[1]} y1={s[2]} x2={s[3]} y2={s[4]} strokeDasharray="2 2" />;
    case 'poly':
      return <polyline key={key} points={s[1]} />;
    case 'path':
      return <path key={key} d={s[1]} />;
    case 'dot':
      return <circle key={key} cx={s[1]} cy={s[2]} r={2} fill="var(--ui-bg)" />;
    case 'ring':
      return <circle key={key} cx={s[1]} cy={s[2]} r={s[3]} />;
    case 'rect':
      return <rect key={key} x={s[1]} y={s[2]} width={s[3]} height={s[4]} rx={1} />;
    case 'fill':
      return <polygon key={key} points={s[1]} fill="currentColor" fillOpacity={0.18} stroke="none" />;
    case 'text':
      return (
        <text key={key} x={s[1]} y={s[2]} fill="currentColor" stroke="none" fontSize={9}>
          {s[3]}
        </text>
      );
  }
}

export function ToolIcon({ tool, size = 28 }: { tool: string; size?: number }) {
  const shapes = ICONS[tool];
  return (
    <svg
      className="tool-icon"
      data-tool-icon={tool}
      width={size}
      height={size}
      viewBox="0 0 28 28"
      fill="none"
      stroke="currentColor"
      strokeWidth={1}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      {shapes ? shapes.map(shapeOf) : <circle cx={14} cy={14} r={3} fill="var(--ui-bg)" />}
    </svg>
  );
}
