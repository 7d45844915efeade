// The Pine editor drawer: code area, script menu with templates and saved scripts, save,
// add to chart (with the first run's outcome in the status line and the console), width.

import { ChevronRight, CirclePlay, Code2, Copy, FilePlus, LoaderCircle, MoreHorizontal, Save, Terminal, Trash2, X } from 'lucide-react';
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import { LOCAL_STORAGE_KEYS } from '../constants';
import { shortcutLabel } from '../lib/shortcutLabel';
import { appStore, useAppStore } from '../store/appStore';
import { errorText } from '../store/storeKit';
import { PineCodeArea } from './PineCodeArea';
import { CAP_NOTE_PREFIX } from '../pine/resultGuard';
import {
  caretPosition,
  clampDrawerWidth,
  DRAWER_WIDTH,
  errorLineOf,
  insertTab,
  newlineKeepingIndent,
  outdent,
  versionBadge,
  type TextEdit,
} from '../pine/pineEditing';
import { BLANK_SCRIPT, BLANK_SCRIPT_NAME, PINE_TEMPLATES } from '../pine/pineTemplates';
import './pine.css';

const SAVE_KEY = shortcutLabel('Mod+S');
const ADD_KEY = shortcutLabel('Mod+Enter');
const READY = `就绪 · ${SAVE_KEY} 保存 · ${ADD_KEY} 添加到图表`;

function storedWidth(): number {
  try {
    return clampDrawerWidth(localStorage.getItem(LOCAL_STORAGE_KEYS.pineDrawerWidth));
  } catch {
    return DRAWER_WIDTH.initial;
  }
}

export default function PineDrawer({ narrow = false }: { narrow?: boolean }) {
  const draft = useAppStore((s) => s.pineEditorDraft);
  const scripts = useAppStore((s) => s.pineScripts);
  const mountedCount = useAppStore((s) => s.mountedScripts.length);
  const [scriptId, setScriptId] = useState<string | null>(draft ? draft.id : null);
  const [name, setName] = useState(draft ? draft.name : PINE_TEMPLATES[0].name);
  const [code, setCode] = useState(draft ? draft.code : PINE_TEMPLATES[0].code);
  const [running, setRunning] = useState(false);
  const [width, setWidth] = useState(storedWidth);
  const [menu, setMenu] = useState<'script' | 'more' | null>(null);
  const [consoleOpen, setConsoleOpen] = useState(false);
  const [cursor, setCursor] = useState({ line: 1, column: 1 });
  const [status, setStatus] = useState({ ok: true, text: READY });
  const area = useRef<HTMLTextAreaElement>(null);
  const selection = useRef<[number, number] | null>(null);
  const menus = useRef<HTMLDivElement>(null);

  // A new draft replaces the script being edited.
  const nonce = draft?.nonce;
  useEffect(() => {
    if (!draft) return;
    setScriptId(draft.id);
    setName(draft.name);
    setCode(draft.code);
    setStatus({ ok: true, text: `已打开源码：${draft.name}` });
    area.current?.focus();
  }, [nonce]);

  useLayoutEffect(() => {
    const sel = selection.current;
    if (sel && area.current) {
      area.current.setSelectionRange(sel[0], sel[1]);
      selection.current = null;
    }
  }, [code]);

  useEffect(() => {
    try {
      localStorage.setItem(LOCAL_STORAGE_KEYS.pineDrawerWidth, String(width));
    } catch {
      /* ignored */
    }
  }, [width]);

  useEffect(() => {
    if (!menu) return;
    const close = (e: MouseEvent) => {
      if (!menus.current?.contains(e.target as Node)) setMenu(null);
    };
    document.addEventListener('mousedown', close);
    return () => document.removeEventListener('mousedown', close);
  }, [menu]);

  const updateCaret = useCallback(() => {
    const el = area.current;
    if (el) setCursor(caretPosition(el.value, el.selectionStart));
  }, []);

  const apply = (edit: TextEdit) => {
    selection.current = [edit.start, edit.end];
    setCode(edit.text);
    setCursor(caretPosition(edit.text, edit.start));
  };

  const close = () => appStore.getState().setShowPineDrawer(false);

  const save = () => {
    const record = appStore.getState().savePineScript({ id: scriptId ?? undefined, name, source: code });
    setScriptId(record.id);
    setStatus({ ok: true, text: `已保存到本地：${record.name}` });
    return record;
  };

  const addToChart = async () => {
    if (running) return;
    setRunning(true);
    setStatus({ ok: true, text: '正在 Pine 引擎 (PineTS) 中编译并运行脚本…' });
    try {
      const record = save();
      const st = appStore.getState();
      const params = record.params && typeof record.params === 'object' && !Array.isArray(record.params) ? (record.params as Record<string, unknown>) : {};
      const overlayId = st.mountPineScript(record.name, code, record.id, params);
      await appStore.getState().pineRunSettled(overlayId);
      const overlay = appStore.getState().mountedScripts.find((o) => o.id === overlayId);
      if (overlay?.error) {
        setStatus({ ok: false, text: `执行出错：${overlay.error}` });
        setConsoleOpen(true);
      } else {
        const warnings = overlay?.warnings.length ?? 0;
        const cut = overlay?.warnings.filter((w) => w.startsWith(CAP_NOTE_PREFIX)) ?? [];
        setStatus({
          ok: true,
          text: `已成功添加到图表（${overlay?.plots.length ?? 0} 条序列${warnings ? `，${warnings} 条提示` : ''}）${cut.map((w) => `；${w}`).join('')}`,
        });
      }
    } catch (err) {
      setStatus({ ok: false, text: errorText(err) });
      setConsoleOpen(true);
    } finally {
      setRunning(false);
    }
  };

  const newScript = () => {
    setScriptId(null);
    setName(BLANK_SCRIPT_NAME);
    setCode(BLANK_SCRIPT);
    setMenu(null);
    setStatus({ ok: true, text: '已新建空白 Pine 脚本' });
  };

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    const el = e.currentTarget;
    const edit = { text: el.value, start: el.selectionStart, end: el.selectionEnd };
    const mod = e.ctrlKey || e.metaKey;
    if (mod && (e.key === 's' || e.key === 'S')) {
      e.preventDefault();
      save();
    } else if (mod && e.key === 'Enter') {
      e.preventDefault();
      void addToChart();
    } else if (e.key === 'Tab') {
      e.preventDefault();
      apply(e.shiftKey ? outdent(edit) : insertTab(edit));
    } else if (e.key === 'Enter' && !e.shiftKey && !e.altKey) {
      const next = newlineKeepingIndent(edit);
      if (next) {
        e.preventDefault();
        apply(next);
      }
    }
  };

  const copy = async () => {
    setMenu(null);
    try {
      await navigator.clipboard.writeText(code);
      setStatus({ ok: true, text: '已复制 Pine 源码到剪贴板' });
    } catch {
      /* the clipboard refused */
    }
  };

  const remove = () => {
    if (scriptId) appStore.getState().deletePineScriptRecord(scriptId);
    newScript();
  };

  const startResize = (e: PointerEvent<HTMLDivElement>) => {
    e.preventDefault();
    const startX = e.clientX;
    const startWidth = width;
    const body = document.body.style;
    const saved = [body.userSelect, body.cursor];
    body.userSelect = 'none';
    body.cursor = 'col-resize';
    const move = (ev: globalThis.PointerEvent) => setWidth(clampDrawerWidth(startWidth + (startX - ev.clientX)));
    const up = () => {
      [body.userSelect, body.cursor] = saved;
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  };

  const errorLine = status.ok ? null : errorLineOf(status.text);

  return (
    <div className={`pine-drawer-panel${narrow ? ' narrow' : ''}`} style={narrow ? undefined : { width }} data-testid="pine-drawer">
      {!narrow && (
        <div
          className="pine-resize"
          title="左右拖动调整编辑器宽度（双击重置）"
          onPointerDown={startResize}
          onDoubleClick={() => setWidth(DRAWER_WIDTH.initial)}
        />
      )}
      <div className="pine-head">
        <div className="pine-title">
          <Code2 size={15} /> Pine编辑器
        </div>
        <div className="spacer" />
        <button type="button" className="icon-button" title="收起 Pine 编辑器" onClick={close}>
          <ChevronRight size={16} />
        </button>
        <button type="button" className="icon-button" title="关闭 Pine 编辑器" onClick={close}>
          <X size={16} />
        </button>
      </div>
      <div className="pine-toolbar" ref={menus}>
        <div className="pine-menu-anchor">
          <button type="button" className="btn btn-small pine-name" data-testid="pine-script-menu" onClick={() => setMenu(menu === 'script' ? null : 'script')}>
            {name || BLANK_SCRIPT_NAME}
          </button>
          {menu === 'script' && (
            <div className="pine-menu" role="menu">
              <label className="pine-menu-label">
                脚本名称
                <input className="text-field" value={name} placeholder="输入脚本名称" onChange={(e) => setName(e.target.value)} />
              </label>
              <button type="button" className="pine-menu-item" onClick={newScript}>
                <FilePlus size={14} /> 新建空白脚本
              </button>
              <div className="pine-menu-heading">示例模板</div>
              {PINE_TEMPLATES.map((t) => (
                <button
                  key={t.name}
                  type="button"
                  className="pine-menu-item"
                  onClick={() => {
                    setScriptId(null);
                    setName(t.name);
                    setCode(t.code);
                    setMenu(null);
                    setStatus({ ok: true, text: `已载入模板：${t.name}` });
                  }}
                >
                  {t.name}
                </button>
              ))}
              {scripts.length > 0 && (
                <>
                  <div className="pine-menu-heading">我的脚本 ({scripts.length})</div>
                  {scripts.map((s) => (
                    <button
                      key={s.id}
                      type="button"
                      className={`pine-menu-item${s.id === scriptId ? ' current' : ''}`}
                      onClick={() => {
                        setScriptId(s.id);
                        setName(s.name);
                        setCode(s.source);
                        setMenu(null);
                        setStatus({ ok: true, text: `已加载脚本：${s.name}` });
                      }}
                    >
                      {s.name}
                    </button>
                  ))}
                </>
              )}
            </div>
          )}
        </div>
        <div className="spacer" />
        <button type="button" className="btn btn-small" title={`保存到本地 (${SAVE_KEY})`} onClick={save}>
          <Save size={14} /> 保存
        </button>
        <button
          type="button"
          className="btn btn-small btn-primary"
          title={`编译并添加到图表 (${ADD_KEY})`}
          disabled={running}
          onClick={() => void addToChart()}
          data-testid="pine-add"
        >
          {running ? <LoaderCircle size={14} className="spin" /> : <CirclePlay size={14} />} {running ? '执行中...' : '添加到图表'}
        </button>
        <div className="pine-menu-anchor">
          <button type="button" className="icon-button" title="更多操作" onClick={() => setMenu(menu === 'more' ? null : 'more')}>
            <MoreHorizontal size={16} />
          </button>
          {menu === 'more' && (
            <div className="pine-menu right" role="menu">
              <button type="button" className="pine-menu-item" onClick={newScript}>
                <FilePlus size={14} /> 新建脚本
              </button>
              <button type="button" className="pine-menu-item" onClick={() => void copy()}>
                <Copy size={14} /> 复制源码
              </button>
              {scriptId && (
                <button type="button" className="pine-menu-item danger" onClick={remove}>
                  <Trash2 size={14} /> 删除当前脚本
                </button>
              )}
            </div>
          )}
        </div>
      </div>
      <PineCodeArea
        ref={area}
        code={code}
        errorLine={errorLine}
        placeholder="在此粘贴或编写 Pine Script v5/v6 代码…"
        onChange={setCode}
        onKeyDown={onKeyDown}
        onCaret={updateCaret}
      />
      {consoleOpen && (
        <div className="pine-console" data-testid="pine-console">
          <div className="pine-console-head">控制台输出 · 已挂载 {mountedCount} 个脚本</div>
          <div className={status.ok ? 'pine-console-text' : 'pine-console-text error'}>{status.text}</div>
        </div>
      )}
      <div className="pine-status">
        <button type="button" className="pine-console-toggle" title="控制台" onClick={() => setConsoleOpen(!consoleOpen)}>
          <Terminal size={13} />
          {!status.ok && <span className="pine-dot" />}
        </button>
        <span className={status.ok ? 'pine-status-text' : 'pine-status-text error'} data-testid="pine-status" title={status.text}>
          {status.text}
        </span>
        <div className="spacer" />
        <span className="pine-caret">
          行 {cursor.line}, 列 {cursor.column}
        </span>
        <span className="pine-badge">Pine Script® {versionBadge(code)}</span>
      </div>
    </div>
  );
}
