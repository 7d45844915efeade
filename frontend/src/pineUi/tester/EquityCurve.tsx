// The performance curve: strategy return with its area, buy-and-hold, drawdown from the
// bottom edge, the zero line; hovering shows the point's figures.

import { useMemo, useState, type PointerEvent } from 'react';
import { tradeDateOf } from '../../kit/tradingTime';
import { amountText, signedPct } from '../../ui/numberFormat';
import type { EquityPoint } from '../../pine/pineTypes';
import { CURVE_HEIGHT, CURVE_WIDTH, curveGeometry, hoveredIndex } from './equityCurve';

const GREEN = '#089981';
const RED = '#f23645';
const signedOne = (v: number) => `${v >= 0 ? '+' : ''}${v.toFixed(1)}%`;

export function EquityCurve({ points }: { points: readonly EquityPoint[] }) {
  const geo = useMemo(() => curveGeometry(points), [points]);
  const [hover, setHover] = useState<number | null>(null);
  if (!geo) return <div className="tester-empty">暂无足够数据绘制权益曲线</div>;
  const colour = geo.up ? GREEN : RED;
  const onMove = (e: PointerEvent<HTMLDivElement>) => {
    const box = e.currentTarget.getBoundingClientRect();
    setHover(hoveredIndex(e.clientX - box.left, box.width, geo.samples.length));
  };
  const point = hover === null ? null : geo.samples[hover];
  const pct = (v: number, total: number) => `${(v / total) * 100}%`;
  return (
    <div className="tester-curve" data-testid="tester-curve" onPointerMove={onMove} onPointerLeave={() => setHover(null)}>
      <svg viewBox={`0 0 ${CURVE_WIDTH} ${CURVE_HEIGHT}`} preserveAspectRatio="none" aria-hidden="true">
        <line x1="0" x2={CURVE_WIDTH} y1={geo.zeroY.toFixed(1)} y2={geo.zeroY.toFixed(1)} className="tester-zero" strokeDasharray="4 3" />
        {geo.drawdown && <path d={geo.drawdown} fill="rgba(242, 54, 69, 0.12)" data-layer="drawdown" />}
        <path d={geo.buyHold} fill="none" stroke="#9598a1" strokeWidth="1.2" strokeDasharray="3 3" opacity="0.7" data-layer="buy-hold" />
        <path d={geo.area} fill={geo.up ? 'rgba(8, 153, 129, 0.16)' : 'rgba(242, 54, 69, 0.16)'} data-layer="area" />
        <path d={geo.strategy} fill="none" stroke={colour} strokeWidth="1.8" data-layer="strategy" />
        {hover !== null && (
          <line x1={geo.x(hover).toFixed(1)} x2={geo.x(hover).toFixed(1)} y1="0" y2={CURVE_HEIGHT} className="tester-hover-line" strokeDasharray="2 2" />
        )}
      </svg>
      <span className="tester-axis top">{signedOne(geo.high)}</span>
      <span className="tester-axis bottom">{signedOne(geo.low)}</span>
      {point && hover !== null && (
        <>
          <span className="tester-dot" style={{ left: pct(geo.x(hover), CURVE_WIDTH), top: pct(geo.y(point.returnPct), CURVE_HEIGHT), background: colour }} />
          <div className="tester-tip" data-testid="tester-tip">
            <div>{tradeDateOf(point.time)}</div>
            <div>
              策略 <span style={{ color: point.returnPct >= 0 ? GREEN : RED }}>{signedPct(point.returnPct)}</span>
            </div>
            <div>
              买入持有 <span style={{ color: point.buyHoldPct >= 0 ? GREEN : RED }}>{signedPct(point.buyHoldPct)}</span>
            </div>
            <div>权益 {amountText(point.equity)}</div>
            <div>回撤 -{point.drawdownPct.toFixed(2)}%</div>
          </div>
        </>
      )}
    </div>
  );
}
