// The inputs dialog of one mounted script: a form from its input declarations and, for
// strategies, the strategy properties; confirming stores the values and runs it again.

import { SlidersHorizontal } from 'lucide-react';
import { useEffect, useState, type FormEvent, type ReactNode } from 'react';
import { appStore, useAppStore } from '../store/appStore';
import { inputLabelOf } from './inputLabels';
import {
  colourInputValue,
  defaultsForm,
  groupSections,
  initialForm,
  money,
  parseNumberField,
  STRATEGY_PROPERTIES,
  timeFields,
  timeFromFields,
  type StrategyProperty,
} from './inputsForm';
import type { PineInputMeta, StrategyReport } from '../pine/pineTypes';
import { DialogFoot } from '../ui/DialogFoot';
import { ModalHead } from '../ui/ModalHead';
import './pine.css';

type Form = Record<string, unknown>;

function InputControl({ meta, value, onChange }: { meta: PineInputMeta; value: unknown; onChange(v: unknown): void }) {
  const { label, explanation } = inputLabelOf(meta);
  const hint = explanation ? <div className="pine-input-hint">{explanation}</div> : null;
  if (meta.type === 'bool') {
    return (
      <label className="pine-input check">
        <input type="checkbox" checked={value === true} onChange={(e) => onChange(e.target.checked)} /> {label}
      </label>
    );
  }
  if (meta.type === 'time') {
    const ms = typeof value === 'number' ? value : typeof meta.defval === 'number' ? meta.defval : Date.now();
    const { date, time } = timeFields(ms);
    return (
      <div className="pine-input">
        <div className="pine-input-label">{label}</div>
        <div className="pine-input-row">
          <input className="text-field" type="date" value={date} onChange={(e) => onChange(timeFromFields(e.target.value, time) ?? ms)} />
          <input className="text-field" type="time" value={time} onChange={(e) => onChange(timeFromFields(date, e.target.value) ?? ms)} />
        </div>
      </div>
    );
  }
  let control: ReactNode;
  if (meta.type === 'color') {
    control = <input className="text-field color" type="color" value={colourInputValue(value)} onChange={(e) => onChange(e.target.value)} />;
  } else if (meta.options && meta.options.length > 0) {
    control = (
      <select className="text-field" value={String(value ?? '')} onChange={(e) => onChange(e.target.value)}>
        {meta.options.map((o) => (
          <option key={String(o)} value={String(o)}>
            {String(o)}
          </option>
        ))}
      </select>
    );
  } else if (meta.type === 'int' || meta.type === 'float') {
    const type = meta.type;
    control = (
      <input
        className="text-field"
        type="number"
        min={meta.minval}
        max={meta.maxval}
        step={meta.step ?? (type === 'int' ? 1 : 0.01)}
        value={typeof value === 'number' || typeof value === 'string' ? value : ''}
        onChange={(e) => onChange(parseNumberField(e.target.value, type))}
      />
    );
  } else {
    control = (
      <input className="text-field" type="text" value={typeof value === 'string' ? value : String(value ?? '')} onChange={(e) => onChange(e.target.value)} />
    );
  }
  return (
    <label className="pine-input">
      <div className="pine-input-label">{label}</div>
      {hint}
      {control}
    </label>
  );
}

function PropertyControl({ p, form, report, onChange }: { p: StrategyProperty; form: Form; report: StrategyReport | null; onChange(v: unknown): void }) {
  const value = p.key in form ? form[p.key] : p.shown(report);
  if (p.kind === 'choice') {
    return (
      <select className="text-field" value={String(value ?? '')} onChange={(e) => onChange(p.stored(e.target.value))}>
        {p.choices!.map(([v, label]) => (
          <option key={v} value={v}>
            {label}
          </option>
        ))}
      </select>
    );
  }
  return (
    <input
      className="text-field"
      type="number"
      min={p.min}
      step={p.step}
      value={typeof value === 'number' || typeof value === 'string' ? value : ''}
      onChange={(e) => onChange(p.stored(e.target.value))}
    />
  );
}

export default function PineInputsModal() {
  const overlayId = useAppStore((s) => s.editingPineOverlayId);
  const overlay = useAppStore((s) => s.mountedScripts.find((o) => o.id === s.editingPineOverlayId));
  const [tab, setTab] = useState<'inputs' | 'properties'>('inputs');
  const [form, setForm] = useState<Form>({});
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (!overlay) return;
    setForm(initialForm(overlay.inputMetas, overlay.inputs));
    setTab('inputs');
  }, [overlay]);

  const close = () => appStore.getState().setEditingPineOverlayId(null);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') close();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  if (!overlay || !overlayId) return null;
  const report = overlay.strategy;
  const set = (key: string, v: unknown) => setForm((f) => ({ ...f, [key]: v }));
  const submit = async (e?: FormEvent) => {
    e?.preventDefault();
    if (busy) return;
    setBusy(true);
    const st = appStore.getState();
    st.updatePineScriptInputs(overlayId, form);
    await st.pineRunSettled(overlayId);
    setBusy(false);
    close();
  };
  const sections = groupSections(overlay.inputMetas);

  return (
    <div className="modal-backdrop" onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <form className="modal pine-inputs-modal" role="dialog" aria-modal="true" noValidate onSubmit={(e) => void submit(e)} data-testid="pine-inputs">
        <ModalHead onClose={close}>
          <SlidersHorizontal size={15} /> {overlay.shortTitle || overlay.name}
        </ModalHead>
        <div className="pine-tabs">
          <button type="button" className={tab === 'inputs' ? 'active' : ''} onClick={() => setTab('inputs')}>
            输入
          </button>
          {report && (
            <button type="button" className={tab === 'properties' ? 'active' : ''} onClick={() => setTab('properties')}>
              属性
            </button>
          )}
        </div>
        <div className="modal-body">
          {tab === 'inputs' &&
            (overlay.inputMetas.length === 0 ? (
              <div className="pine-empty">该 Pine 脚本未声明可调输入参数 (`input.*`)</div>
            ) : (
              sections.map((s, i) => (
                <section key={i} className={i > 0 ? 'pine-input-section ruled' : 'pine-input-section'}>
                  {s.group && <div className="pine-input-group">{s.group}</div>}
                  {s.metas.map((m) => (
                    <InputControl key={m.id} meta={m} value={form[m.id]} onChange={(v) => set(m.id, v)} />
                  ))}
                </section>
              ))
            ))}
          {tab === 'properties' && report && (
            <div className="pine-properties">
              <div className="pine-input-hint">
                策略回测属性（覆盖脚本默认 <code>strategy(...)</code> 参数，点击确认后重新回测）
              </div>
              {STRATEGY_PROPERTIES.map((p) =>
                p.label ? (
                  <label key={p.key} className="pine-input">
                    <div className="pine-input-label">{p.label}</div>
                    <div className="pine-input-row">
                      <PropertyControl p={p} form={form} report={report} onChange={(v) => set(p.key, v)} />
                      {(() => {
                        const next = STRATEGY_PROPERTIES[STRATEGY_PROPERTIES.indexOf(p) + 1];
                        return next && !next.label ? <PropertyControl p={next} form={form} report={report} onChange={(v) => set(next.key, v)} /> : null;
                      })()}
                    </div>
                  </label>
                ) : null,
              )}
              <div className="pine-figures">
                <div>
                  期末权益 <b>{money(report.finalEquity)}</b>
                </div>
                <div>
                  累计手续费 <b>{money(report.totalCommission)}</b>
                </div>
                <div>
                  已平仓 / 总成交{' '}
                  <b>
                    {report.totalClosedTrades} / {report.trades.length} 笔
                  </b>
                </div>
              </div>
            </div>
          )}
        </div>
        <DialogFoot onCancel={close} confirmDisabled={busy}>
          <button type="button" className="btn" onClick={() => setForm(defaultsForm(overlay.inputMetas))}>
            恢复默认
          </button>
        </DialogFoot>
      </form>
    </div>
  );
}
