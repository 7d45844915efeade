import { Check, ChevronDown, Save, Trash } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { TIMEFRAME_BY_ID } from '../constants';
import { appStore, useAppStore } from '../store/appStore';
import type { LayoutRecord } from '../types';
import { Popover } from './Popover';

const FLASH_MS = 1400;

// "已保存" for a moment after a save.
function useFlash(): [boolean, () => void] {
  const [on, setOn] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);
  const flash = () => {
    if (timer.current) clearTimeout(timer.current);
    setOn(true);
    timer.current = setTimeout(() => setOn(false), FLASH_MS);
  };
  return [on, flash];
}

function layoutSummary(layout: LayoutRecord): string {
  const cfg = layout.config && typeof layout.config === 'object' ? layout.config : {};
  const name = cfg.activeSymbol?.name ?? '';
  const tf = cfg.timeframe ? (TIMEFRAME_BY_ID.get(cfg.timeframe)?.label ?? cfg.timeframe) : '';
  const count = Array.isArray(cfg.indicators) ? cfg.indicators.length : 0;
  return `${name} ${tf} · ${count} 指标`.trim();
}

function LayoutMenu({ flash, onClose }: { flash(): void; onClose(): void }) {
  const layouts = useAppStore((s) => s.layouts);
  const activeLayoutId = useAppStore((s) => s.activeLayoutId);
  const activeLayoutName = useAppStore((s) => s.activeLayoutName);
  const [name, setName] = useState('');

  const saveNew = () => {
    appStore.getState().saveCurrentLayout(name.trim() || `布局 ${layouts.length + 1}`, true);
    setName('');
    flash();
  };

  return (
    <div className="layout-menu" data-testid="layout-menu">
      <div className="menu-title">保存与切换布局</div>
      <form
        className="layout-form"
        onSubmit={(e) => {
          e.preventDefault();
          saveNew();
        }}
      >
        <input
          className="text-field layout-name"
          aria-label="新布局名称"
          placeholder="输入新布局名称..."
          value={name}
          onChange={(e) => setName(e.target.value)}
        />
        <button type="submit" className="btn btn-primary btn-small">
          保存
        </button>
      </form>
      {activeLayoutId !== null && (
        <button
          type="button"
          className="menu-item layout-overwrite"
          onClick={() => {
            appStore.getState().saveCurrentLayout(activeLayoutName, false);
            flash();
            onClose();
          }}
        >
          覆盖更新当前布局（{activeLayoutName}）
        </button>
      )}
      <div className="menu-section">已保存布局 ({layouts.length})</div>
      <div className="layout-list">
        {layouts.length === 0 ? (
          <div className="menu-empty">暂无已保存布局</div>
        ) : (
          layouts.map((l) => (
            <div
              key={l.id}
              role="menuitem"
              className={`layout-row${l.id === activeLayoutId ? ' active' : ''}`}
              data-layout-id={l.id}
              onClick={() => {
                void appStore.getState().applySavedLayout(l.id);
                onClose();
              }}
            >
              <div className="layout-row-text">
                <div className="layout-row-name">{l.name}</div>
                <div className="layout-row-info">{layoutSummary(l)}</div>
              </div>
              <button
                type="button"
                className="icon-button layout-delete"
                title="删除布局"
                aria-label={`删除布局 ${l.name}`}
                onClick={(e) => {
                  e.stopPropagation();
                  appStore.getState().deleteSavedLayout(l.id);
                }}
              >
                <Trash size={13} />
              </button>
            </div>
          ))
        )}
      </div>
    </div>
  );
}

export function LayoutControls() {
  const activeLayoutId = useAppStore((s) => s.activeLayoutId);
  const activeLayoutName = useAppStore((s) => s.activeLayoutName);
  const [open, setOpen] = useState(false);
  const [saved, flash] = useFlash();
  const anchor = useRef<HTMLDivElement>(null);
  const active = activeLayoutId !== null;

  const save = () => {
    if (!active) {
      setOpen(true);
      return;
    }
    appStore.getState().saveCurrentLayout(activeLayoutName, false);
    flash();
  };

  return (
    <div ref={anchor} className="tb-split">
      <button
        type="button"
        className="tb-button layout-save"
        title={active ? `保存当前布局「${activeLayoutName}」` : '保存当前布局'}
        data-testid="layout-save"
        onClick={save}
      >
        {saved ? <Check size={14} color="#089981" /> : <Save size={14} />}
        <span className={`layout-save-name${saved ? ' saved' : ''}`}>{saved ? '已保存' : activeLayoutName}</span>
      </button>
      <button
        type="button"
        className="tb-button tb-icon tb-chevron"
        title="管理已保存的多个布局"
        aria-label="管理已保存的多个布局"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        <ChevronDown size={13} />
      </button>
      {open && (
        <Popover anchor={anchor} width={256} align="right" label="保存与切换布局" role="dialog" onClose={() => setOpen(false)}>
          <LayoutMenu flash={flash} onClose={() => setOpen(false)} />
        </Popover>
      )}
    </div>
  );
}
