// The logo mark in the chart's bottom-left corner: the monogram and the red dot without
// the tile, in the theme's text colour. The small charts of split panes draw it smaller
// (`mini`).

import './chart.css';

export function ChartWatermark({ dark, scaleOnLeft = false, mini = false }: { dark: boolean; scaleOnLeft?: boolean; mini?: boolean }) {
  const glyph = dark ? '#d1d4dc' : '#131722';
  const halo = dark ? '#131722' : '#ffffff';
  return (
    <svg
      className={`chart-watermark${mini ? ' mini' : ''}`}
      data-testid="chart-watermark"
      viewBox="56 146 414 224"
      height={mini ? 16 : 22}
      style={{ left: mini ? 10 : scaleOnLeft ? 76 : 12 }}
      aria-hidden="true"
    >
      <circle cx="138" cy="250" r="70" fill="none" stroke={glyph} strokeWidth="42" />
      <path d="M178 292l52 54" stroke={glyph} strokeWidth="40" />
      <path fill={glyph} d="M282 158h52l40 134 40-134h52l-69 200h-46z" />
      <circle cx="255" cy="256" r="22" fill="#F23645" stroke={halo} strokeWidth="26" paintOrder="stroke" />
    </svg>
  );
}
