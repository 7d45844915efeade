import { useId, useMemo, useState } from 'react';
import type { Candle } from '../../types';
import { chinaDate } from '../../ui/numberFormat';
import {
  BAND_HEIGHT,
  BAND_METRICS,
  BAND_SPANS,
  BAND_WIDTH,
  bandPath,
  bandX,
  bandY,
  computeBand,
  gridLabel,
  type BandMetric,
  type BasisRow,
  type Valuation,
} from './valuationBand';

export interface ValuationBandProps {
  candles: readonly Candle[];
  valuation: Valuation | null;
  basis: readonly BasisRow[];
}

export function ValuationBand({ candles, valuation, basis }: ValuationBandProps) {
  const [metric, setMetric] = useState<BandMetric>('pb');
  const [years, setYears] = useState(5);
  const [hover, setHover] = useState<number | null>(null);
  const fillId = `band-fill-${useId().replace(/:/g, '')}`;
  const band = useMemo(() => computeBand(candles, valuation, basis, metric, years), [candles, valuation, basis, metric, years]);
  const label = BAND_METRICS.find((m) => m.id === metric)!.label;
  const n = band?.points.length ?? 0;
  const hovered = band && hover !== null && hover < n ? band.points[hover] : null;

  return (
    <div className="valuation-band" data-testid="valuation-band">
      <div className="band-head">
        <span className="band-title">估值分析</span>
        <span className="spacer" />
        <div className="band-spans">
          {BAND_SPANS.map((s) => (
            <button key={s.years} type="button" className={`flat-toggle${years === s.years ? ' on' : ''}`} onClick={() => setYears(s.years)}>
              {s.label}
            </button>
          ))}
        </div>
      </div>
      <div className="band-metrics">
        {BAND_METRICS.map((m) => (
          <button
            key={m.id}
            type="button"
            className={`band-metric${metric === m.id ? ' on' : ''}`}
            title={m.label}
            aria-pressed={metric === m.id}
            onClick={() => setMetric(m.id)}
          >
            {m.label}
          </button>
        ))}
      </div>
      {!band ? (
        <div className="band-empty">暂无足够历史数据绘制{label}分位图</div>
      ) : (
        <>
          <div className="band-readout">
            <span className="band-dash" />
            <span>{label}</span>
            <b>{(hovered ? hovered.value : band.current).toFixed(2)}</b>
            <span className="muted">分位值</span>
            <b>{band.percentile.toFixed(2)}%</b>
            <span className="spacer" />
            <span className="muted">{hovered ? chinaDate(hovered.time) : ''}</span>
          </div>
          <div className="band-plot">
            <svg
              className="band-chart"
              viewBox={`0 0 ${BAND_WIDTH} ${BAND_HEIGHT}`}
              preserveAspectRatio="none"
              width="100%"
              height={BAND_HEIGHT}
              onMouseMove={(e) => {
                const box = e.currentTarget.getBoundingClientRect();
                const f = box.width > 0 ? Math.min(1, Math.max(0, (e.clientX - box.left) / box.width)) : 0;
                setHover(Math.round(f * (n - 1)));
              }}
              onMouseLeave={() => setHover(null)}
            >
              <defs>
                <linearGradient id={fillId} x1="0" y1="0" x2="0" y2="1">
                  <stop offset="0%" stopColor="#2962ff" stopOpacity={0.18} />
                  <stop offset="100%" stopColor="#2962ff" stopOpacity={0.01} />
                </linearGradient>
              </defs>
              {[0, 1 / 3, 2 / 3, 1].map((f) => {
                const y = bandY(band.low + band.span * f, band);
                return <line key={f} x1={0} x2={BAND_WIDTH} y1={y} y2={y} className="band-grid" vectorEffect="non-scaling-stroke" />;
              })}
              <path d={`${bandPath(band)} L${BAND_WIDTH},${BAND_HEIGHT} L0,${BAND_HEIGHT} Z`} fill={`url(#${fillId})`} />
              <path d={bandPath(band)} fill="none" stroke="#2962ff" strokeWidth={1.4} vectorEffect="non-scaling-stroke" />
              {[
                [band.p70, '#f23645'],
                [band.p30, '#089981'],
              ].map(([v, color]) => (
                <line
                  key={color as string}
                  x1={0}
                  x2={BAND_WIDTH}
                  y1={bandY(v as number, band)}
                  y2={bandY(v as number, band)}
                  stroke={color as string}
                  strokeWidth={1}
                  strokeDasharray="3 2.5"
                  vectorEffect="non-scaling-stroke"
                />
              ))}
              {hovered && (
                <line
                  x1={bandX(hover!, n)}
                  x2={bandX(hover!, n)}
                  y1={0}
                  y2={BAND_HEIGHT}
                  className="band-cursor"
                  strokeWidth={0.8}
                  strokeDasharray="2 2"
                  vectorEffect="non-scaling-stroke"
                />
              )}
            </svg>
            {hovered && <span className="band-dot" style={{ left: `${(bandX(hover!, n) / BAND_WIDTH) * 100}%`, top: bandY(hovered.value, band) }} />}
            <div className="band-grid-labels">
              {[1, 2 / 3, 1 / 3, 0].map((f) => (
                <span key={f} style={{ top: bandY(band.low + band.span * f, band) }}>
                  {gridLabel(band.low + band.span * f)}
                </span>
              ))}
            </div>
          </div>
          <div className="band-dates">
            <span>{chinaDate(band.points[0].time)}</span>
            <span>{chinaDate(band.points[n - 1].time)}</span>
          </div>
          <div className="band-quantiles">
            <span style={{ color: '#089981' }}>30分位值 {band.p30.toFixed(2)}</span>
            <span style={{ color: '#f23645' }}>70分位值 {band.p70.toFixed(2)}</span>
          </div>
        </>
      )}
    </div>
  );
}
