// The text overlay in the chart's top-left corner: the instrument, the data source, the
// values of the hovered (or last) bar, volume, compare, indicator and Pine rows. Sub-pane
// rows sit at the top of their own pane.

import { Code2, Eye, EyeOff, Loader2, Settings2, X } from 'lucide-react';
import { memo, type MouseEvent, type PointerEvent, type ReactNode } from 'react';
import { upDownColors } from '../constants';
import { buildBuiltinPineSource } from '../indicators/builtinPine';
import { appStore, useAppStore } from '../store/appStore';
import type { PineOverlay } from '../store/pineSlice';
import type { Candle, IndicatorInstance } from '../types';
import { formatLegendVolume, indicatorParamText, pineInputText, sourceBadgeText, timeframeLabel } from './legendFormat';
import { formatPrice } from '../kit/precision';

export interface LegendBar {
  open: number;
  high: number;
  low: number;
  close: number;
  volume: number;
  change: number;
  changePct: number;
}

export function legendBar(hovered: LegendBar | null, candles: readonly Candle[]): LegendBar | null {
  if (hovered) return hovered;
  const last = candles[candles.length - 1];
  if (!last) return null;
  const prev = candles.length > 1 ? candles[candles.length - 2].close : last.open;
  const change = last.close - prev;
  return { ...last, change, changePct: prev > 0 ? (change / prev) * 100 : 0 };
}

const stop = (e: MouseEvent | PointerEvent) => e.stopPropagation();

function IconButton({ title, onClick, children }: { title: string; onClick: () => void; children: ReactNode }) {
  return (
    <button type="button" className="legend-btn" title={title} aria-label={title} onClick={onClick}>
      {children}
    </button>
  );
}

interface ItemTitles {
  hide: string;
  show: string;
  edit: string;
  source: string;
  remove: string;
}

const INDICATOR_TITLES: ItemTitles = {
  hide: '隐藏指标',
  show: '显示指标',
  edit: '设置指标参数',
  source: '原始码（在 Pine 编辑器中修改）',
  remove: '移除指标',
};

const PINE_TITLES: ItemTitles = {
  hide: '隐藏 Pine 指标',
  show: '显示 Pine 指标',
  edit: '调整 Pine 输入参数',
  source: '原始码（打开 Pine 编辑器修改代码）',
  remove: '从图表移除 Pine 指标',
};

// One indicator or Pine row: name, parameters, and eye, gear, code and remove buttons; a
// double click opens the parameters.
function ItemRow(props: {
  testId: string;
  id: string;
  visible: boolean;
  name: string;
  params: string;
  titles: ItemTitles;
  extra?: ReactNode;
  onToggle(): void;
  onEdit(): void;
  onSource(): void;
  onRemove(): void;
}) {
  const { titles } = props;
  return (
    <div className={`legend-row${props.visible ? '' : ' legend-hidden'}`} data-testid={props.testId} data-id={props.id} onDoubleClick={props.onEdit}>
      <span className="legend-name">{props.name}</span>
      <span className={`legend-params${props.testId === 'legend-pine' ? ' legend-pine-inputs' : ''}`}>{props.params}</span>
      {props.extra}
      <span className="legend-actions">
        <IconButton title={props.visible ? titles.hide : titles.show} onClick={props.onToggle}>
          {props.visible ? <Eye size={13} /> : <EyeOff size={13} />}
        </IconButton>
        <IconButton title={titles.edit} onClick={props.onEdit}>
          <Settings2 size={13} />
        </IconButton>
        <IconButton title={titles.source} onClick={props.onSource}>
          <Code2 size={13} />
        </IconButton>
        <IconButton title={titles.remove} onClick={props.onRemove}>
          <X size={13} />
        </IconButton>
      </span>
    </div>
  );
}

// Rows follow their own instance or overlay only, so new bars do not render them.
const IndicatorRow = memo(function IndicatorRow({ ind }: { ind: IndicatorInstance }) {
  const s = appStore.getState;
  return (
    <ItemRow
      testId="legend-indicator"
      id={ind.id}
      visible={ind.visible}
      name={ind.name}
      params={indicatorParamText(ind.kind, ind.params)}
      titles={INDICATOR_TITLES}
      onToggle={() => s().toggleIndicator(ind.id)}
      onEdit={() => s().setEditingIndicatorId(ind.id)}
      onSource={() => s().openPineSourceInEditor({ id: null, name: `${ind.name} (自定义)`, code: buildBuiltinPineSource(ind) })}
      onRemove={() => s().removeIndicator(ind.id)}
    />
  );
});

const PineRow = memo(function PineRow({ ov }: { ov: PineOverlay }) {
  const s = appStore.getState;
  return (
    <ItemRow
      testId="legend-pine"
      id={ov.id}
      visible={ov.visible}
      name={ov.shortTitle || ov.name}
      params={pineInputText(ov.inputMetas, ov.inputs)}
      titles={PINE_TITLES}
      extra={
        <>
          {ov.running && <Loader2 size={12} className="spin legend-spinner" aria-label="运行中" />}
          {ov.error && (
            <span className="legend-error" title={ov.error}>
              {ov.error}
            </span>
          )}
        </>
      }
      onToggle={() => s().togglePineScriptVisible(ov.id)}
      onEdit={() => s().setEditingPineOverlayId(ov.id)}
      onSource={() => s().openPineSourceInEditor({ id: ov.scriptId, name: ov.name, code: ov.code })}
      onRemove={() => s().unmountPineScript(ov.id)}
    />
  );
});

export function ChartLegend({ candles, paneTops, precision }: { candles: readonly Candle[]; paneTops: Readonly<Record<string, number>>; precision: number }) {
  const symbol = useAppStore((s) => s.activeSymbol);
  const timeframe = useAppStore((s) => s.timeframe);
  const colorScheme = useAppStore((s) => s.colorScheme);
  const dataSource = useAppStore((s) => s.dataSource);
  const liveMerged = useAppStore((s) => s.dataSourceLiveMerged);
  const dataNote = useAppStore((s) => s.dataNote);
  const hoveredBar = useAppStore((s) => s.hoveredBar);
  const showVolume = useAppStore((s) => s.showVolume);
  const indicators = useAppStore((s) => s.indicators);
  const mountedScripts = useAppStore((s) => s.mountedScripts);
  const compareSeries = useAppStore((s) => s.compareSeries);
  const toggleVolume = useAppStore((s) => s.toggleVolume);
  const toggleCompare = useAppStore((s) => s.toggleCompareVisible);
  const removeCompare = useAppStore((s) => s.removeCompareSymbol);
  const openSettings = useAppStore((s) => s.setShowSettingsModal);

  const bar = legendBar(hoveredBar, candles);
  const { upColor, downColor } = upDownColors(colorScheme);
  const up = !bar || bar.change >= 0;
  const color = up ? upColor : downColor;
  const sign = up ? '+' : '';
  const demo = dataSource === 'demo';
  const value = (v: number) => (
    <span className="legend-value" style={{ color }}>
      {formatPrice(v, precision)}
    </span>
  );

  const inSubPane = (key: string) => key in paneTops;
  const mainIndicators = indicators.filter((i) => !(i.pane === 'sub' && inSubPane(`ind:${i.id}`)));
  const subIndicators = indicators.filter((i) => i.pane === 'sub' && inSubPane(`ind:${i.id}`));
  const ownPane = (o: PineOverlay) => !o.overlay && !o.strategy && inSubPane(`pine:${o.id}`);

  return (
    <>
      <div className="chart-legend" data-testid="chart-legend" onPointerDown={stop} onMouseDown={stop} onContextMenu={stop}>
        <div className="legend-row legend-symbol">
          <span className="legend-title">
            {symbol.name} · {timeframeLabel(timeframe)} · {symbol.exchange}
          </span>
          <button
            type="button"
            className={`source-badge${demo ? ' demo' : dataSource === '' ? ' pending' : ''}`}
            data-testid="source-badge"
            data-source={dataSource}
            title="点击打开数据源路由策略与健康状态监控"
            onClick={() => openSettings(true)}
          >
            <span className="source-dot" />
            {sourceBadgeText(dataSource, liveMerged)}
          </button>
          {bar && (
            <span className="legend-ohlc" data-testid="legend-ohlc">
              <span>开=</span>
              {value(bar.open)}
              <span>高=</span>
              {value(bar.high)}
              <span>低=</span>
              {value(bar.low)}
              <span>收=</span>
              {value(bar.close)}
              <span className="legend-value" style={{ color }} data-testid="legend-change">
                {sign}
                {formatPrice(bar.change, precision)} ({sign}
                {bar.changePct.toFixed(2)}%)
              </span>
            </span>
          )}
        </div>
        <div className="legend-row">
          <span className="legend-name">成交量</span>
          {bar && showVolume && (
            <span className="legend-value" style={{ color }} data-testid="legend-volume">
              {formatLegendVolume(bar.volume)}
            </span>
          )}
          <span className="legend-actions always">
            <IconButton title={showVolume ? '隐藏成交量' : '显示成交量'} onClick={toggleVolume}>
              {showVolume ? <Eye size={13} /> : <EyeOff size={13} />}
            </IconButton>
          </span>
        </div>
        {compareSeries.map((c) => (
          <div key={c.thscode} className={`legend-row${c.visible ? '' : ' legend-hidden'}`} data-testid="legend-compare">
            <span className="legend-dot" style={{ background: c.color }} />
            <span className="legend-name">
              对比 · {c.name} ({c.ticker})
            </span>
            <span className="legend-actions">
              <IconButton title={c.visible ? '隐藏对比曲线' : '显示对比曲线'} onClick={() => toggleCompare(c.thscode)}>
                {c.visible ? <Eye size={13} /> : <EyeOff size={13} />}
              </IconButton>
              <IconButton title="移除对比品种" onClick={() => removeCompare(c.thscode)}>
                <X size={13} />
              </IconButton>
            </span>
          </div>
        ))}
        {mainIndicators.map((ind) => (
          <IndicatorRow key={ind.id} ind={ind} />
        ))}
        {mountedScripts
          .filter((o) => !ownPane(o))
          .map((o) => (
            <PineRow key={o.id} ov={o} />
          ))}
        {dataNote && !demo && (
          <div className="legend-note" data-testid="legend-note">
            {dataNote}
          </div>
        )}
      </div>
      {subIndicators.map((ind) => (
        <div key={ind.id} className="chart-legend sub-legend" style={{ top: paneTops[`ind:${ind.id}`] + 4 }} onPointerDown={stop} onMouseDown={stop}>
          <IndicatorRow ind={ind} />
        </div>
      ))}
      {mountedScripts.filter(ownPane).map((o) => (
        <div key={o.id} className="chart-legend sub-legend" style={{ top: paneTops[`pine:${o.id}`] + 4 }} onPointerDown={stop} onMouseDown={stop}>
          <PineRow ov={o} />
        </div>
      ))}
    </>
  );
}
