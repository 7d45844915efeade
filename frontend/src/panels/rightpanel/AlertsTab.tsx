import { Pause, Play, Trash2 } from 'lucide-react';
import { useRef, useState } from 'react';
import { appStore, useAppStore } from '../../store/appStore';
import type { AlertCondition, AlertRecord } from '../../types';
import { DEMO_QUOTE_TITLE, referencePrice } from '../../lib/demoQuote';
import { ALERT_CONDITIONS, conditionText } from './alertConditions';
import { numberFieldProblem } from '../../lib/numberField';

function AlertRow({ alert }: { alert: AlertRecord }) {
  const s = appStore.getState();
  return (
    <div className={`alert-row${alert.enabled ? '' : ' paused'}`} data-alert={alert.id}>
      <div className="alert-row-head">
        <span className="alert-name">{alert.name}</span>
        <span className="alert-code">{alert.symbol.split('.')[0]}</span>
        <span className="spacer" />
        <button
          type="button"
          className="icon-button"
          title={alert.enabled ? '暂停警报' : '重新启用'}
          style={alert.enabled ? { color: '#089981' } : undefined}
          onClick={() => s.toggleAlertEnabled(alert.id)}
        >
          {alert.enabled ? <Pause size={13} /> : <Play size={13} />}
        </button>
        <button type="button" className="icon-button" title="删除警报" onClick={() => s.deleteAlertRecord(alert.id)}>
          <Trash2 size={13} />
        </button>
      </div>
      <div className="alert-rule">
        <span>
          {conditionText(alert.condition)} {String(alert.threshold)}
        </span>
        {alert.triggered_at !== null && alert.triggered_at !== undefined && <span className="tag alert-fired">已触发</span>}
      </div>
      {alert.note !== '' && <div className="alert-note">{alert.note}</div>}
    </div>
  );
}

const THRESHOLD_RULE = { label: '警报阈值', required: true, step: 0.01 };

export function AlertsTab() {
  const alerts = useAppStore((s) => s.alerts);
  const symbol = useAppStore((s) => s.activeSymbol);
  const quote = useAppStore((s) => s.snapshots[s.activeSymbol.thscode]);
  const source = useAppStore((s) => s.dataSource);
  const lastClose = useAppStore((s) => s.candles.at(-1)?.close ?? null);
  const last = referencePrice(quote, source, lastClose);
  // The price shown comes from the demo data: a made-up quote, or the demo bars' close.
  const demoQuote = last !== null && (quote && last === quote.last_price ? quote.demo === true : source === 'demo');
  const [condition, setCondition] = useState<AlertCondition>('price_above');
  // Not a controlled field: React would copy the value into the value attribute, which then
  // becomes the base of the step check and lets 12.345 through.
  const threshold = useRef<HTMLInputElement>(null);
  const [note, setNote] = useState('');
  const [problem, setProblem] = useState<string | null>(null);
  const running = alerts.filter((a) => a.enabled).length;
  const placeholder = last !== null ? last.toFixed(2) : '阈值';

  return (
    <div className="panel alerts-tab" data-testid="alerts-tab">
      <header className="panel-head">
        <span className="panel-title">价格警报</span>
        <span className="panel-subtitle">{running} 个运行中</span>
      </header>
      <form
        className="alert-form"
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          const field = threshold.current;
          if (!field) return;
          const refused = numberFieldProblem(field.value, THRESHOLD_RULE, field.validity?.badInput ?? false);
          setProblem(refused);
          if (refused) {
            field.focus();
            return;
          }
          const value = Number.parseFloat(field.value);
          if (!Number.isFinite(value)) return;
          appStore.getState().createAlert({ symbol: symbol.thscode, name: symbol.name, condition, threshold: value, note });
          field.value = '';
          setNote('');
        }}
      >
        <div className="alert-form-title">
          新建警报 · {symbol.name} ({symbol.ticker})
          {demoQuote && (
            <span className="demo-tag" title={DEMO_QUOTE_TITLE}>
              演示行情
            </span>
          )}
        </div>
        <div className="alert-form-row">
          <select
            className="text-field alert-condition"
            aria-label="警报条件"
            value={condition}
            onChange={(e) => setCondition(e.target.value as AlertCondition)}
          >
            {ALERT_CONDITIONS.map((c) => (
              <option key={c.id} value={c.id}>
                {c.option}
              </option>
            ))}
          </select>
          <input
            className="text-field"
            type="number"
            step="0.01"
            required
            aria-label="警报阈值"
            aria-invalid={problem ? true : undefined}
            aria-describedby={problem ? 'alert-threshold-problem' : undefined}
            placeholder={placeholder}
            ref={threshold}
            onInput={() => setProblem(null)}
          />
        </div>
        {problem && (
          <div className="form-problem" id="alert-threshold-problem" role="alert">
            {problem}
          </div>
        )}
        <input
          className="text-field alert-note-field"
          aria-label="警报备注"
          placeholder="备注（可选，如：突破前高）"
          value={note}
          onChange={(e) => setNote(e.target.value)}
        />
        <button type="submit" className="btn btn-primary alert-add">
          + 添加本地警报
        </button>
      </form>
      <div className="panel-scroll" data-testid="alert-list">
        {alerts.length === 0 ? <div className="panel-empty">暂无价格警报</div> : alerts.map((a) => <AlertRow key={a.id} alert={a} />)}
      </div>
    </div>
  );
}
