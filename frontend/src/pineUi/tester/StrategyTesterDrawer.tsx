// The strategy tester: the backtest of a mounted Pine strategy in three tabs (curve,
// summary, orders), its properties and the order list as CSV. It computes nothing; the
// report comes with the overlay's run.

import { FlaskConical, SlidersHorizontal, X } from 'lucide-react';
import { useRef, useState, type CSSProperties, type PointerEvent, type ReactNode } from 'react';
import { saveTextWithBom } from '../../kit/download';
import { tradeDateOf } from '../../kit/tradingTime';
import { amountText, signedPct } from '../../ui/numberFormat';
import { appStore, useAppStore } from '../../store/appStore';
import type { PineOverlay } from '../../store/pineSlice';
import { money } from '../inputsForm';
import type { StrategyReport } from '../../pine/pineTypes';
import { EquityCurve } from './EquityCurve';
import { CSV_TYPE, tradesCsv, tradesFileName } from './tradesCsv';
import '../../ui/panel.css';
import './tester.css';

type Tab = 'perf' | 'summary' | 'trades';

const GREEN = '#089981';
const RED = '#f23645';
export const TESTER_HEIGHT = { initial: 260, min: 180, max: 560 };

const STRATEGY_CALL = /strategy\s*\(/i;
const titleOf = (o: PineOverlay) => o.shortTitle || o.name;
const byColour = (good: boolean) => ({ color: good ? GREEN : RED });

function Figure({ label, value, extra, style }: { label: string; value: string; extra?: string; style?: CSSProperties }) {
  return (
    <div className="tester-figure">
      <div className="tester-figure-label">{label}</div>
      <div className="tester-figure-value" style={style}>
        {value}
        {extra && <span className="tester-figure-extra">{extra}</span>}
      </div>
    </div>
  );
}

function Headline({ r }: { r: StrategyReport }) {
  return (
    <div className="tester-figures" data-testid="tester-figures">
      <Figure label="累计损益" value={signedPct(r.netProfitPct)} extra={`(${amountText(r.netProfit)})`} style={byColour(r.netProfit >= 0)} />
      <Figure label="买入并持有" value={signedPct(r.buyHoldPct)} style={byColour(r.buyHoldPct >= 0)} />
      <Figure label="最大回撤" value={`-${r.maxDrawdownPct.toFixed(2)}%`} extra={`(${amountText(r.maxDrawdown)})`} style={{ color: RED }} />
      <Figure label="已平仓 / 胜率" value={`${r.totalClosedTrades} 笔 · ${r.winRatePct.toFixed(1)}%`} />
      <Figure label="盈亏比 / 手续费" value={r.profitFactor.toFixed(2)} extra={`/ ${amountText(r.totalCommission)}`} />
      <Figure label="期末权益 / 持仓" value={amountText(r.finalEquity)} extra={`(${Math.round(r.openPositionSize)}股)`} />
    </div>
  );
}

function Card({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="tester-card">
      <div className="tester-figure-label">{label}</div>
      <div className="tester-card-value">{children}</div>
    </div>
  );
}

function Summary({ r }: { r: StrategyReport }) {
  return (
    <div className="tester-cards" data-testid="tester-summary">
      <Card label="夏普比率 (Sharpe)">{r.sharpeRatio.toFixed(2)}</Card>
      <Card label="索提诺比率 (Sortino)">{r.sortinoRatio.toFixed(2)}</Card>
      <Card label="平均盈利 / 平均亏损">
        <span style={{ color: GREEN }}>+{amountText(r.avgWinningTrade)}</span>
        {' / '}
        <span style={{ color: RED }}>-{amountText(Math.abs(r.avgLosingTrade))}</span>
      </Card>
      <Card label="平均持仓周期">{r.avgBarsInTrade.toFixed(1)} 根 K 线</Card>
      <Card label="盈利笔数 / 亏损笔数">
        <span style={{ color: GREEN }}>{r.winningTrades}</span>
        {' / '}
        <span style={{ color: RED }}>{r.losingTrades}</span>
      </Card>
      <Card label="未平仓浮盈">
        <span style={byColour(r.openProfit >= 0)}>
          {r.openProfit >= 0 ? '+' : ''}
          {amountText(r.openProfit)}
        </span>
      </Card>
      <Card label="初始资金">{money(r.initialCapital)}</Card>
      <Card label="滑点 / 加仓上限">
        {r.slippage ?? 0} 跳 / {r.pyramiding ?? 1} 次
      </Card>
    </div>
  );
}

function Trades({ r }: { r: StrategyReport }) {
  const rows = [...r.trades].reverse();
  return (
    <div className="tester-table-wrap">
      <table className="tester-table" data-testid="tester-trades">
        <thead>
          <tr>
            {['#', '方向', '日期', '成交价', '数量', '手续费', '已实现盈亏', '说明'].map((h) => (
              <th key={h}>{h}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.map((t) => (
            <tr key={t.id}>
              <td>{t.id}</td>
              <td>
                <span className={`tester-side ${t.side}`}>{t.side === 'buy' ? '买入' : '卖出'}</span>
              </td>
              <td>{tradeDateOf(t.time)}</td>
              <td>{t.price.toFixed(2)}</td>
              <td>{Math.round(t.qty)}</td>
              <td>{t.commission.toFixed(2)}</td>
              <td>
                {t.pnl === undefined ? (
                  <span className="tester-muted">--</span>
                ) : (
                  <span style={byColour(t.pnl >= 0)}>
                    {t.pnl >= 0 ? '+' : ''}
                    {t.pnl.toFixed(2)}
                  </span>
                )}
              </td>
              <td className="tester-comment">{t.comment || t.orderId}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

export default function StrategyTesterDrawer() {
  const scripts = useAppStore((s) => s.mountedScripts);
  const [tab, setTab] = useState<Tab>('perf');
  const [chosen, setChosen] = useState<string | null>(null);
  const [height, setHeight] = useState(TESTER_HEIGHT.initial);
  const drag = useRef<{ y: number; height: number } | null>(null);

  const strategies = scripts.filter((o) => o.strategy !== null);
  const shown = strategies.find((o) => o.id === chosen) ?? strategies[0] ?? null;
  const report = shown?.strategy ?? null;
  const failed = scripts.find((o) => o.error && STRATEGY_CALL.test(o.code)) ?? null;

  const exportCsv = () => {
    if (!shown || !report) return;
    saveTextWithBom(tradesCsv(report.trades), tradesFileName(titleOf(shown)), CSV_TYPE);
  };

  const onHandleDown = (e: PointerEvent<HTMLDivElement>) => {
    e.currentTarget.setPointerCapture?.(e.pointerId);
    drag.current = { y: e.clientY, height };
  };
  const onHandleMove = (e: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d) return;
    setHeight(Math.min(TESTER_HEIGHT.max, Math.max(TESTER_HEIGHT.min, d.height + (d.y - e.clientY))));
  };
  const onHandleUp = () => {
    drag.current = null;
  };

  const s = appStore.getState;
  return (
    <section className="strategy-tester" data-testid="strategy-tester" style={{ height }}>
      <div
        className="tester-resize"
        title="拖拽调整策略测试器高度"
        onPointerDown={onHandleDown}
        onPointerMove={onHandleMove}
        onPointerUp={onHandleUp}
        onPointerCancel={onHandleUp}
      />
      <header className="tester-head">
        <span className="tester-title">
          <FlaskConical size={14} />
          策略测试器
        </span>
        {strategies.length > 0 && (
          <select className="tester-select" aria-label="策略" value={shown?.id ?? ''} onChange={(e) => setChosen(e.target.value)}>
            {strategies.map((o) => (
              <option key={o.id} value={o.id}>
                {titleOf(o)}
              </option>
            ))}
          </select>
        )}
        {report && (
          <div className="tester-tabs" role="tablist">
            {(
              [
                ['perf', '表现曲线'],
                ['summary', '性能汇总'],
                ['trades', `交易清单 (${report.trades.length})`],
              ] as const
            ).map(([id, label]) => (
              <button
                key={id}
                type="button"
                role="tab"
                aria-selected={tab === id}
                className={`flat-toggle tester-tab${tab === id ? ' on' : ''}`}
                onClick={() => setTab(id)}
              >
                {label}
              </button>
            ))}
          </div>
        )}
        <span className="spacer" />
        {report && shown && (
          <>
            <button type="button" className="btn btn-small" title="策略参数与回测属性设置" onClick={() => s().setEditingPineOverlayId(shown.id)}>
              <SlidersHorizontal size={12} />
              属性
            </button>
            <button type="button" className="btn btn-small" title="导出交易清单 CSV" onClick={exportCsv}>
              CSV
            </button>
          </>
        )}
        <button type="button" className="icon-button" title="关闭策略测试器" aria-label="关闭策略测试器" onClick={() => s().setShowStrategyTester(false)}>
          <X size={14} />
        </button>
      </header>
      <div className="tester-body">
        {!report || !shown ? (
          failed ? (
            <div className="tester-empty">
              <div className="tester-failed">策略「{failed.name}」执行失败</div>
              <div className="tester-error">{failed.error}</div>
            </div>
          ) : (
            <div className="tester-empty">
              当前图表未挂载 Pine 策略（<code>strategy(...)</code>），请在 Pine 编辑器中运行策略脚本
            </div>
          )
        ) : (
          <>
            {report.trades.length === 0 && shown.warnings.length > 0 && (
              <div className="tester-banner" role="status">
                回测无成交记录，检测到未兼容函数或警告：{shown.warnings.slice(0, 3).join('；')}
              </div>
            )}
            <Headline r={report} />
            <div className="tester-content">
              {tab === 'perf' && <EquityCurve points={report.equityCurve} />}
              {tab === 'summary' && <Summary r={report} />}
              {tab === 'trades' && <Trades r={report} />}
            </div>
          </>
        )}
      </div>
    </section>
  );
}
