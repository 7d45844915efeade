import { RefreshCw } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { upDownColors } from '../../constants';
import { useAppStore } from '../../store/appStore';
import type { FinancialRow, FundamentalOverview } from '../../types';
import { amountText, chinaDate, fixed2, numberOf, signedPct } from '../../ui/numberFormat';
import { useFundamentals } from './useFundamentals';
import { ValuationBand } from './ValuationBand';
import '../../ui/panel.css';
import './datawindow.css';

type Tab = 'quote' | 'indicators' | 'statements';
type Statement = 'income' | 'balance' | 'cashflow';

const TABS: readonly { id: Tab; label: string }[] = [
  { id: 'quote', label: '行情与估值' },
  { id: 'indicators', label: '财务指标' },
  { id: 'statements', label: '三大报表' },
];
const STATEMENTS: readonly { id: Statement; label: string; rows: (o: FundamentalOverview) => FinancialRow[] }[] = [
  { id: 'income', label: '利润表', rows: (o) => o.incomeRows },
  { id: 'balance', label: '资产负债表', rows: (o) => o.balanceRows },
  { id: 'cashflow', label: '现金流量表', rows: (o) => o.cashflowRows },
];
const MULTIPLES: readonly { key: string; label: string }[] = [
  { key: 'peTtm', label: '市盈率 PE (TTM)' },
  { key: 'peMrq', label: '市盈率 PE (MRQ)' },
  { key: 'pbMrq', label: '市净率 PB (MRQ)' },
  { key: 'psTtm', label: '市销率 PS (TTM)' },
  { key: 'pcfTtm', label: '市现率 PCF (TTM)' },
];

function Card({ title, aside, children }: { title: ReactNode; aside?: ReactNode; children: ReactNode }) {
  return (
    <section className="dw-card">
      <div className="dw-card-title">
        {title}
        {aside}
      </div>
      {children}
    </section>
  );
}

function Line({ label, value, color, title }: { label: string; value: string; color?: string; title?: string }) {
  return (
    <div className="dw-line">
      <span className="dw-label" title={title}>
        {label}
      </span>
      <span className="dw-value" style={color ? { color } : undefined}>
        {value}
      </span>
    </div>
  );
}

const NoteBox = ({ note }: { note: string | null | undefined }) => (note ? <div className="dw-note">{note}</div> : null);

function QuoteTab({ overview, loading }: { overview: FundamentalOverview | null; loading: boolean }) {
  const candles = useAppStore((s) => s.candles);
  const turnover = useAppStore((s) => s.snapshots[s.activeSymbol.thscode]?.turnover);
  const last = candles.at(-1);
  const valuation = overview?.valuation ?? null;
  const shownTurnover = typeof turnover === 'number' ? turnover : last?.turnover;
  return (
    <>
      <Card title="最新 K 线" aside={<span className="dw-aside">{last ? chinaDate(last.time) : '--'}</span>}>
        <div className="dw-grid">
          <Line label="开盘" value={fixed2(last?.open)} />
          <Line label="最高" value={fixed2(last?.high)} />
          <Line label="最低" value={fixed2(last?.low)} />
          <Line label="收盘" value={fixed2(last?.close)} />
          <Line label="成交量" value={amountText(last?.volume)} />
          <Line label="成交额" value={amountText(shownTurnover)} />
        </div>
      </Card>
      <Card title="估值快照 (扶摇)" aside={loading ? <span className="dw-aside">加载中...</span> : undefined}>
        {valuation ? (
          <div className="dw-grid single">
            {MULTIPLES.map((m) => (
              <Line key={m.key} label={m.label} value={fixed2(valuation[m.key])} />
            ))}
          </div>
        ) : (
          <div className="dw-empty">{overview?.note ?? (loading ? '正在获取扶摇估值数据...' : '暂无估值数据')}</div>
        )}
      </Card>
      {valuation && candles.length >= 2 && <ValuationBand candles={candles} valuation={valuation} basis={overview?.valuationBasis ?? []} />}
    </>
  );
}

function IndicatorsTab({ overview, loading, down }: { overview: FundamentalOverview | null; loading: boolean; down: string }) {
  const groups = overview?.indicatorGroups ?? [];
  return (
    <>
      <NoteBox note={overview?.note} />
      {groups.length === 0 ? (
        <div className="dw-empty">{loading ? '正在加载五大类财务指标...' : '暂无财务指标数据'}</div>
      ) : (
        groups.map((g) => (
          <Card key={g.ability} title={g.label}>
            {(Array.isArray(g.items) ? g.items : []).map((item) => {
              const n = numberOf(String(item.value ?? ''));
              return (
                <Line
                  key={item.id}
                  label={item.label}
                  title={item.id}
                  value={n === null ? String(item.value ?? '') : n.toFixed(2)}
                  color={n !== null && n < 0 ? down : undefined}
                />
              );
            })}
          </Card>
        ))
      )}
    </>
  );
}

function StatementsTab({ overview, loading, down }: { overview: FundamentalOverview | null; loading: boolean; down: string }) {
  const [which, setWhich] = useState<Statement>('income');
  const rows = overview ? STATEMENTS.find((s) => s.id === which)!.rows(overview) : [];
  return (
    <>
      <div className="dw-subtabs">
        {STATEMENTS.map((s) => (
          <button key={s.id} type="button" className={`dw-subtab${which === s.id ? ' on' : ''}`} onClick={() => setWhich(s.id)}>
            {s.label}
          </button>
        ))}
      </div>
      <NoteBox note={overview?.note} />
      {rows.length === 0 ? (
        <div className="dw-empty">{loading ? '正在加载财务报表...' : '暂无报表数据'}</div>
      ) : (
        rows.map((r, i) => (
          <Card key={`${r.periodLabel}-${i}`} title={r.periodLabel} aside={i === 0 ? <span className="tag dw-newest">最新</span> : undefined}>
            {(Array.isArray(r.metrics) ? r.metrics : []).map(([label, value], j) => (
              <Line
                key={`${label}-${j}`}
                label={label}
                value={String(label).includes('每股') ? fixed2(value) : amountText(value)}
                color={typeof value === 'number' && value < 0 ? down : undefined}
              />
            ))}
          </Card>
        ))
      )}
    </>
  );
}

export function DataWindowPanel() {
  const symbol = useAppStore((s) => s.activeSymbol);
  const quote = useAppStore((s) => s.snapshots[s.activeSymbol.thscode]);
  const colorScheme = useAppStore((s) => s.colorScheme);
  const { overview, loading, refresh } = useFundamentals(symbol.thscode);
  const [tab, setTab] = useState<Tab>('quote');
  const { upColor, downColor } = upDownColors(colorScheme);
  const pct = quote?.price_change_ratio_pct;
  const quoteColor = typeof pct === 'number' && pct >= 0 ? upColor : downColor;

  return (
    <div className="panel data-window" data-testid="data-window">
      <header className="panel-head">
        <span className="panel-title">数据窗口</span>
        {overview?.reportPeriod && <span className="tag dw-period">{overview.reportPeriod}</span>}
        <span className="spacer" />
        <button type="button" className="icon-button" title="刷新财务与估值数据" disabled={loading} onClick={refresh}>
          <RefreshCw size={14} className={loading ? 'spin' : undefined} />
        </button>
      </header>
      <div className="dw-symbol">
        <span className="dw-symbol-name">{symbol.name}</span>
        <span className="dw-symbol-code">{symbol.thscode}</span>
        <span className="spacer" />
        {quote && (
          <span className="dw-symbol-quote" style={{ color: quoteColor }}>
            {fixed2(quote.last_price)} {typeof pct === 'number' && Number.isFinite(pct) ? signedPct(pct) : '--'}
          </span>
        )}
      </div>
      <div className="dw-tabs" role="tablist">
        {TABS.map((t) => (
          <button
            key={t.id}
            type="button"
            role="tab"
            aria-selected={tab === t.id}
            className={`dw-tab${tab === t.id ? ' on' : ''}`}
            onClick={() => setTab(t.id)}
          >
            {t.label}
          </button>
        ))}
      </div>
      <div className="panel-scroll dw-body">
        {tab === 'quote' && <QuoteTab overview={overview} loading={loading} />}
        {tab === 'indicators' && <IndicatorsTab overview={overview} loading={loading} down={downColor} />}
        {tab === 'statements' && <StatementsTab overview={overview} loading={loading} down={downColor} />}
      </div>
    </div>
  );
}
