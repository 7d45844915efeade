// The items of the price-scale and adjustment menu (PriceScaleMenu opens it).

import { Check, ChevronLeft } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { appStore, useAppStore } from '../store/appStore';
import { shortcutLabel } from '../lib/shortcutLabel';

const MODES: readonly { mode: string; label: string; hint?: string }[] = [
  { mode: 'normal', label: '常规' },
  { mode: 'percent', label: '百分比', hint: shortcutLabel('Alt+P') },
  { mode: 'indexed100', label: '基准100' },
  { mode: 'log', label: '对数', hint: shortcutLabel('Alt+L') },
];

const ADJUSTS: readonly { adjust: string; label: string }[] = [
  { adjust: 'forward', label: '前复权 (ADJ)' },
  { adjust: 'backward', label: '后复权' },
  { adjust: 'none', label: '不复权' },
];

type Submenu = 'labels' | 'lines' | null;

export interface PriceScaleListProps {
  onNotify(text: string): void;
  onClose(): void;
}

function Row({ checked, hint, onClick, children }: { checked?: boolean; hint?: string; onClick(): void; children: ReactNode }) {
  return (
    <button type="button" role="menuitemcheckbox" aria-checked={!!checked} className="menu-item" onClick={onClick}>
      <span className="menu-check">{checked ? <Check size={13} /> : null}</span>
      <span className="menu-label">{children}</span>
      {hint && <span className="menu-hint">{hint}</span>}
    </button>
  );
}

export function PriceScaleList({ onNotify, onClose: close }: PriceScaleListProps) {
  const [sub, setSub] = useState<Submenu>(null);
  const s = useAppStore(
    useShallow((st) => ({
      autoScale: st.autoScale,
      lockPriceToBarRatio: st.lockPriceToBarRatio,
      scalePriceOnly: st.scalePriceOnly,
      invertScale: st.invertScale,
      priceScaleMode: st.priceScaleMode,
      adjust: st.adjust,
      priceScalePosition: st.priceScalePosition,
      showLastValueLabel: st.showLastValueLabel,
      showEvents: st.showEvents,
      showPriceLine: st.showPriceLine,
      showGridLines: st.showGridLines,
    })),
  );
  const actions = () => appStore.getState();

  const closing = (f: () => void) => () => {
    f();
    close();
  };

  const subHost = (id: Exclude<Submenu, null>, label: string, children: ReactNode) => (
    <div className="menu-sub-host" onMouseEnter={() => setSub(id)} onMouseLeave={() => setSub((cur) => (cur === id ? null : cur))}>
      <button type="button" role="menuitem" className="menu-item" aria-haspopup="menu" onClick={() => setSub((cur) => (cur === id ? null : id))}>
        <ChevronLeft size={13} className="menu-check" />
        <span className="menu-label">{label}</span>
      </button>
      {sub === id && (
        <div className="chart-menu submenu to-left" role="menu">
          {children}
        </div>
      )}
    </div>
  );

  return (
    <div className="chart-menu price-scale-menu" role="menu" data-testid="price-scale-menu">
      <Row checked={s.autoScale} onClick={closing(() => actions().toggleAutoScale())}>
        自动(调整数据适于屏幕)
      </Row>
      <Row checked={s.lockPriceToBarRatio} onClick={closing(() => actions().toggleLockPriceToBarRatio())}>
        锁定价格对K线比例
      </Row>
      <Row checked={s.scalePriceOnly} onClick={closing(() => actions().toggleScalePriceOnly())}>
        仅缩放价格图表
      </Row>
      <Row checked={s.invertScale} hint={shortcutLabel('Alt+I')} onClick={closing(() => actions().toggleInvertScale())}>
        翻转价格坐标
      </Row>
      <div className="menu-separator" />
      {MODES.map((m) => (
        <Row key={m.mode} checked={s.priceScaleMode === m.mode} hint={m.hint} onClick={closing(() => actions().setPriceScaleMode(m.mode))}>
          {m.label}
        </Row>
      ))}
      <div className="menu-separator" />
      <div className="menu-heading">复权方式</div>
      {ADJUSTS.map((a) => (
        <Row
          key={a.adjust}
          checked={s.adjust === a.adjust}
          onClick={closing(() => {
            if (actions().adjust === a.adjust) return;
            void actions().setAdjust(a.adjust);
            onNotify(`已切换为${a.label}`);
          })}
        >
          {a.label}
        </Row>
      ))}
      <div className="menu-separator" />
      <Row
        onClick={closing(() => {
          const toLeft = actions().priceScalePosition === 'right';
          actions().togglePriceScalePosition();
          onNotify(toLeft ? '已将价格坐标移至左侧' : '已将价格坐标移至右侧');
        })}
      >
        {s.priceScalePosition === 'right' ? '将坐标移至左侧' : '将坐标移至右侧'}
      </Row>
      {subHost(
        'labels',
        '标签',
        <>
          <Row checked={s.showLastValueLabel} onClick={() => actions().toggleLastValueLabel()}>
            最新价标签
          </Row>
          <Row checked={s.showEvents} onClick={() => actions().toggleEvents()}>
            财报/分红标 (E/D)
          </Row>
        </>,
      )}
      {subHost(
        'lines',
        '线条',
        <>
          <Row checked={s.showPriceLine} onClick={() => actions().togglePriceLine()}>
            最新价水平线
          </Row>
          <Row checked={s.showGridLines} onClick={() => actions().toggleGridLines()}>
            图表网格线
          </Row>
        </>,
      )}
      <div className="menu-separator" />
      <Row onClick={closing(() => actions().setShowSettingsModal(true))}>更多设置...</Row>
    </div>
  );
}
