import { Code, Star, Trash, X } from 'lucide-react';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { DialogSearchField } from '../ui/DialogSearchField';
import { appStore, useAppStore } from '../store/appStore';
import type { PineScriptRecord } from '../types';
import type { IndicatorCatalogEntry } from '../indicators/catalog';
import {
  BETA_KINDS,
  SORTED_BUILTINS,
  SWITCH_ROWS,
  builtinKey,
  builtinMatches,
  isStrategySource,
  loadFavoriteIndicators,
  queryOf,
  saveFavoriteIndicators,
  scriptKey,
  scriptMatches,
  switchMatches,
  technicalsList,
  toggleFavorite,
  type PickerSection,
  type SwitchRow,
  type TechnicalsTab,
} from './pickerModel';
import './indicatorDialogs.css';

const SECTION_GROUPS: readonly { title: string; items: readonly { id: PickerSection; label: string }[] }[] = [
  {
    title: '个人',
    items: [
      { id: 'favorites', label: '收藏' },
      { id: 'my_scripts', label: '我的脚本' },
      { id: 'purchased', label: '已购买' },
    ],
  },
  {
    title: '内置',
    items: [
      { id: 'technicals', label: '技术指标' },
      { id: 'financials', label: '基本面' },
    ],
  },
];

const TECH_TABS: readonly { id: TechnicalsTab; label: string }[] = [
  { id: 'indicators', label: '指标' },
  { id: 'strategies', label: '策略' },
  { id: 'profiles', label: '简介' },
  { id: 'patterns', label: '形态' },
  { id: 'options', label: 'Options' },
];

const scriptInputs = (s: PineScriptRecord): Record<string, unknown> =>
  s.params && typeof s.params === 'object' && !Array.isArray(s.params) ? (s.params as Record<string, unknown>) : {};

function StarButton({ on, onToggle }: { on: boolean; onToggle(): void }) {
  const title = on ? '取消收藏' : '添加到收藏';
  return (
    <button
      type="button"
      className={`ind-star${on ? ' on' : ''}`}
      title={title}
      aria-label={title}
      aria-pressed={on}
      onClick={(e) => {
        e.stopPropagation();
        onToggle();
      }}
    >
      <Star size={14} fill={on ? 'currentColor' : 'none'} />
    </button>
  );
}

function Empty({ title, text, action }: { title: string; text?: string; action?: ReactNode }) {
  return (
    <div className="ind-empty" data-testid="picker-empty">
      <div className="ind-empty-title">{title}</div>
      {text && <div className="ind-empty-text">{text}</div>}
      {action}
    </div>
  );
}

export default function IndicatorsModal() {
  const indicators = useAppStore((s) => s.indicators);
  const pineScripts = useAppStore((s) => s.pineScripts);
  const mountedScripts = useAppStore((s) => s.mountedScripts);
  const showVolume = useAppStore((s) => s.showVolume);
  const showEvents = useAppStore((s) => s.showEvents);
  const [text, setText] = useState('');
  const [section, setSection] = useState<PickerSection>('technicals');
  const [tab, setTab] = useState<TechnicalsTab>('indicators');
  const [favorites, setFavorites] = useState(loadFavoriteIndicators);
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => {
    const t = setTimeout(() => field.current?.focus(), 20);
    return () => clearTimeout(t);
  }, []);

  const store = () => appStore.getState();
  const close = () => store().setShowIndicatorsModal(false);
  const openEditor = () => {
    close();
    store().setShowPineDrawer(true);
  };
  const toggleFav = (key: string) => {
    const next = toggleFavorite(favorites, key);
    setFavorites(next);
    saveFavoriteIndicators(next);
  };
  const chooseSection = (id: PickerSection) => {
    setSection(id);
    setText('');
  };

  const q = queryOf(text);
  const favSet = new Set(favorites);
  const instanceOf = (kind: string) => indicators.find((i) => i.kind === kind);
  const mountedIds = new Set(mountedScripts.map((o) => o.scriptId));
  const switchOn = (row: SwitchRow) => (row.id === 'events' ? showEvents : showVolume);

  const builtinRow = (e: IndicatorCatalogEntry) => {
    const instance = instanceOf(e.kind);
    return (
      <div
        key={`b:${e.kind}`}
        role="button"
        tabIndex={0}
        className="ind-row"
        title={e.desc}
        data-kind={e.kind}
        onClick={() => (instance ? store().removeIndicator(instance.id) : store().addBuiltInIndicator(e.kind))}
        onKeyDown={(ev) => ev.key === 'Enter' && ev.currentTarget.click()}
      >
        <StarButton on={favSet.has(builtinKey(e.kind))} onToggle={() => toggleFav(builtinKey(e.kind))} />
        <span className="ind-row-name">{e.name}</span>
        <span className="ind-row-en">{e.enName}</span>
        {BETA_KINDS.has(e.kind) && <span className="ind-badge beta">BETA</span>}
        <span className="ind-row-fill" />
        <span className="ind-hover-only ind-pane">{e.pane === 'main' ? '主图' : '副图'}</span>
        {instance && <span className="ind-badge added">已添加</span>}
      </div>
    );
  };

  const scriptRow = (s: PineScriptRecord) => {
    const mounted = mountedIds.has(s.id);
    return (
      <div
        key={`s:${s.id}`}
        role="button"
        tabIndex={0}
        className="ind-row"
        data-script={s.id}
        onClick={() => {
          store().mountPineScript(s.name, s.source, s.id, scriptInputs(s));
          close();
        }}
        onKeyDown={(ev) => ev.key === 'Enter' && ev.currentTarget.click()}
      >
        <StarButton on={favSet.has(scriptKey(s.id))} onToggle={() => toggleFav(scriptKey(s.id))} />
        <span className="ind-row-name">{s.name}</span>
        <span className={`ind-badge ${isStrategySource(s.source) ? 'strategy' : 'pine'}`}>{isStrategySource(s.source) ? '策略' : 'Pine'}</span>
        <span className="ind-row-fill" />
        {mounted ? <span className="ind-badge added">重新加载</span> : <span className="ind-hover-only ind-action">添加到图表</span>}
        <button
          type="button"
          className="icon-button ind-delete"
          title="删除脚本"
          aria-label={`删除脚本 ${s.name}`}
          onClick={(ev) => {
            ev.stopPropagation();
            store().deletePineScriptRecord(s.id);
          }}
        >
          <Trash size={13} />
        </button>
      </div>
    );
  };

  // In "financials" the rows carry their descriptions and an inactive row offers "开启".
  const switchRow = (row: SwitchRow, inFinancials: boolean) => {
    const on = switchOn(row);
    return (
      <div
        key={`w:${row.id}`}
        role="switch"
        aria-checked={on}
        tabIndex={0}
        className="ind-row ind-switch-row"
        data-switch={row.id}
        onClick={() => (row.id === 'events' ? store().toggleEvents() : store().toggleVolume())}
        onKeyDown={(ev) => ev.key === 'Enter' && ev.currentTarget.click()}
      >
        <span className="ind-switch-text">
          <span className="ind-row-name">{row.name}</span>
          <span className="ind-row-en">{row.enName}</span>
          {inFinancials && <span className="ind-switch-desc">{row.desc}</span>}
        </span>
        <span className="ind-row-fill" />
        {(on || inFinancials) && <span className={`ind-switch-state${on ? ' on' : ''}`}>{on ? '已开启' : '开启'}</span>}
      </div>
    );
  };

  let content: ReactNode;
  if (q) {
    const rows = [
      ...pineScripts.filter((s) => scriptMatches(s, q)).map(scriptRow),
      ...SORTED_BUILTINS.filter((e) => builtinMatches(e, q)).map(builtinRow),
      ...SWITCH_ROWS.filter((r) => switchMatches(r, q)).map((r) => switchRow(r, false)),
    ];
    content = rows.length > 0 ? rows : <Empty title={`未找到与「${text}」匹配的指标或脚本`} />;
  } else if (section === 'favorites') {
    const rows = [
      ...pineScripts.filter((s) => favSet.has(scriptKey(s.id))).map(scriptRow),
      ...SORTED_BUILTINS.filter((e) => favSet.has(builtinKey(e.kind))).map(builtinRow),
    ];
    content = rows.length > 0 ? rows : <Empty title="暂无收藏指标" text="将鼠标悬停在任意指标或脚本左侧点击星标，即可加入收藏。" />;
  } else if (section === 'my_scripts') {
    content =
      pineScripts.length > 0 ? (
        pineScripts.map(scriptRow)
      ) : (
        <Empty
          title="尚未保存自定义 Pine Script 脚本"
          text="打开 Pine 编辑器编写或粘贴 Pine v5/v6 脚本并保存，即可在此一键加载。"
          action={
            <button type="button" className="btn btn-primary" onClick={openEditor}>
              打开 Pine 编辑器
            </button>
          }
        />
      );
  } else if (section === 'purchased') {
    content = <Empty title="暂无已购买脚本" text="本地内置指标与自定义 Pine 脚本均可免费使用。" />;
  } else if (section === 'financials') {
    content = SWITCH_ROWS.map((r) => switchRow(r, true));
  } else if (tab === 'strategies') {
    const rows = pineScripts.filter((s) => isStrategySource(s.source)).map(scriptRow);
    content =
      rows.length > 0 ? (
        rows
      ) : (
        <Empty
          title="暂无策略脚本"
          text="在 Pine 编辑器中使用 strategy(...) 编写并保存策略脚本，即可在此展示并回测。"
          action={
            <button type="button" className="btn btn-primary" onClick={openEditor}>
              新建 Pine 策略
            </button>
          }
        />
      );
  } else if (tab === 'options') {
    content = <Empty title="暂无 Options 指标" text="当前行情数据源暂未内置期权链指标，可通过 Pine 脚本自定义扩展。" />;
  } else {
    content = technicalsList(tab).map(builtinRow);
  }

  const badge = (id: PickerSection) => (id === 'favorites' ? favorites.length : id === 'my_scripts' ? pineScripts.length : 0);

  return (
    <div className="modal-backdrop" onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <div className="modal ind-picker" role="dialog" aria-label="指标、衡量标准和策略" data-testid="indicators-modal">
        <div className="modal-head">
          <div className="modal-title">指标、衡量标准和策略</div>
          <button type="button" className="icon-button" aria-label="关闭" title="关闭" onClick={close}>
            <X size={16} />
          </button>
        </div>
        <DialogSearchField
          ref={field}
          aria-label="搜索指标"
          placeholder="搜索"
          value={text}
          onChange={(e) => setText(e.target.value)}
          trailing={
            text && (
              <button type="button" className="icon-button" title="清除" aria-label="清除搜索" onClick={() => setText('')}>
                <X size={14} />
              </button>
            )
          }
        />
        <div className="ind-body">
          <nav className="ind-nav" aria-label="指标分类">
            {SECTION_GROUPS.map((g) => (
              <div key={g.title} className="ind-nav-group">
                <div className="ind-nav-title">{g.title}</div>
                {g.items.map((it) => {
                  const n = badge(it.id);
                  const chosen = !q && section === it.id;
                  return (
                    <button
                      key={it.id}
                      type="button"
                      className={`ind-nav-item${chosen ? ' chosen' : ''}`}
                      aria-current={chosen || undefined}
                      data-section={it.id}
                      onClick={() => chooseSection(it.id)}
                    >
                      <span>{it.label}</span>
                      {n > 0 && <span className="ind-nav-badge">{n}</span>}
                    </button>
                  );
                })}
              </div>
            ))}
            <button type="button" className="btn ind-nav-editor" onClick={openEditor}>
              <Code size={14} /> 打开 Pine 编辑器
            </button>
          </nav>
          <div className="ind-main">
            {!q && section === 'technicals' && (
              <div className="ind-tabs" role="tablist">
                {TECH_TABS.map((t) => (
                  <button
                    key={t.id}
                    type="button"
                    role="tab"
                    aria-selected={tab === t.id}
                    className={`ind-tab${tab === t.id ? ' chosen' : ''}`}
                    onClick={() => setTab(t.id)}
                  >
                    {t.label}
                  </button>
                ))}
              </div>
            )}
            <div className="ind-list-head">
              <span>脚本名称</span>
              {!q && section === 'my_scripts' && (
                <button type="button" className="ind-link" onClick={openEditor}>
                  + 新建 Pine 脚本
                </button>
              )}
            </div>
            <div className="ind-list" data-testid="picker-list">
              {content}
            </div>
          </div>
        </div>
      </div>
    </div>
  );
}
