import { useEffect, useState } from 'react';
import { appStore, useAppStore } from '../store/appStore';
import { INDICATOR_BY_KIND } from '../indicators/catalog';
import { paramMetaOf } from '../indicators/paramMeta';
import { DialogFoot } from '../ui/DialogFoot';
import { ModalHead } from '../ui/ModalHead';
import { paramTexts, readParams } from './paramForm';
import './indicatorDialogs.css';

export default function IndicatorSettingsModal() {
  const instance = useAppStore((s) => s.indicators.find((i) => i.id === s.editingIndicatorId) ?? null);
  const [texts, setTexts] = useState<Record<string, string>>(() => (instance ? paramTexts(instance.params) : {}));

  // The form follows the instance whenever it changes.
  useEffect(() => {
    if (instance) setTexts(paramTexts(instance.params));
  }, [instance]);

  const close = () => appStore.getState().setEditingIndicatorId(null);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && !e.isComposing) close();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  if (!instance) return null;
  const entry = INDICATOR_BY_KIND.get(instance.kind);
  const keys = Object.keys(instance.params);

  const confirm = () => {
    appStore.getState().updateIndicatorParams(instance.id, readParams(instance.params, texts));
    close();
  };

  return (
    <div className="modal-backdrop" onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <form
        className="modal ind-settings"
        role="dialog"
        aria-label={`${instance.name} · 参数设置`}
        data-testid="indicator-settings"
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          confirm();
        }}
      >
        <ModalHead onClose={close}>{instance.name} · 参数设置</ModalHead>
        <div className="modal-body ind-settings-body">
          {entry && <div className="ind-settings-desc">{entry.desc}</div>}
          {keys.length === 0 ? (
            <div className="ind-settings-empty">该指标无需额外数值参数</div>
          ) : (
            keys.map((key) => {
              const meta = paramMetaOf(key);
              const value = texts[key] ?? String(instance.params[key]);
              const set = (v: string) => setTexts((t) => ({ ...t, [key]: v }));
              return (
                <label key={key} className="ind-param-row" data-param={key}>
                  <span className="ind-param-label">{meta.label}</span>
                  {meta.choices ? (
                    <select className="text-field ind-param-field" value={value} onChange={(e) => set(e.target.value)}>
                      {meta.choices.map((c) => (
                        <option key={c.value} value={String(c.value)}>
                          {c.label}
                        </option>
                      ))}
                    </select>
                  ) : (
                    <input
                      className="text-field ind-param-field"
                      type="number"
                      step={meta.step}
                      min={meta.min}
                      max={meta.max}
                      value={value}
                      onChange={(e) => set(e.target.value)}
                    />
                  )}
                </label>
              );
            })
          )}
        </div>
        <DialogFoot onCancel={close}>
          <button
            type="button"
            className="btn"
            disabled={keys.length === 0 || !entry}
            onClick={() => entry && setTexts((t) => ({ ...t, ...paramTexts(entry.params) }))}
          >
            恢复默认
          </button>
        </DialogFoot>
      </form>
    </div>
  );
}
