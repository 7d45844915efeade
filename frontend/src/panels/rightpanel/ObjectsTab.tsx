import { Code, Eye, EyeOff, Lock, LockOpen, Settings2, SlidersHorizontal, Trash2 } from 'lucide-react';
import type { CSSProperties, ReactNode } from 'react';
import { toolLabel } from '../../drawings/catalog';
import { buildBuiltinPineSource } from '../../indicators/builtinPine';
import { appStore, useAppStore } from '../../store/appStore';

function IconAction({ title, onClick, children, style }: { title: string; onClick(): void; children: ReactNode; style?: CSSProperties }) {
  return (
    <button
      type="button"
      className="icon-button"
      title={title}
      aria-label={title}
      style={style}
      onClick={(e) => {
        e.stopPropagation();
        onClick();
      }}
    >
      {children}
    </button>
  );
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="object-section">
      <div className="object-section-title">{title}</div>
      {children}
    </section>
  );
}

// A built-in indicator or a mounted Pine script.
function IndicatorRow(props: {
  data: Record<string, string>;
  color: string;
  name: string;
  visible: boolean;
  onToggle(): void;
  settings: { title: string; icon: ReactNode; run(): void };
  onSource(): void;
  onRemove(): void;
}) {
  const { data, color, name, visible, settings } = props;
  return (
    <div className={`object-row${visible ? '' : ' hidden'}`} {...data}>
      <span className="object-dot" style={{ background: color }} />
      <span className="object-name">{name}</span>
      <IconAction title={visible ? '隐藏指标' : '显示指标'} onClick={props.onToggle}>
        {visible ? <Eye size={13} /> : <EyeOff size={13} />}
      </IconAction>
      <IconAction title={settings.title} onClick={settings.run}>
        {settings.icon}
      </IconAction>
      <IconAction title="原始码" onClick={props.onSource}>
        <Code size={13} />
      </IconAction>
      <IconAction title="移除指标" onClick={props.onRemove}>
        <Trash2 size={13} />
      </IconAction>
    </div>
  );
}

export function ObjectsTab() {
  const drawings = useAppStore((s) => s.drawings);
  const selectedId = useAppStore((s) => s.selectedDrawingId);
  const indicators = useAppStore((s) => s.indicators);
  const scripts = useAppStore((s) => s.mountedScripts);
  const ticker = useAppStore((s) => s.activeSymbol.ticker);
  const s = appStore.getState();

  return (
    <div className="panel objects-tab" data-testid="objects-tab">
      <header className="panel-head">
        <span className="panel-title">对象树</span>
        <span className="panel-subtitle">
          {drawings.length} 线 · {indicators.length + scripts.length} 指标
        </span>
      </header>
      <div className="panel-scroll">
        <Section title={`画线对象 (${ticker})`}>
          {drawings.length === 0 ? (
            <div className="object-empty">暂无画线，点击左侧工具栏开始绘制</div>
          ) : (
            drawings.map((d) => (
              <div
                key={d.id}
                className={`object-row${d.id === selectedId ? ' selected' : ''}${d.visible ? '' : ' hidden'}`}
                data-drawing={d.id}
                onClick={() => s.setSelectedDrawingId(d.id)}
              >
                <span className="object-dot" style={{ background: typeof d.style?.color === 'string' ? d.style.color : '#2962ff' }} />
                <span className="object-name">{toolLabel(d.tool_type) ?? d.tool_type}</span>
                <IconAction
                  title={d.locked ? '解锁' : '锁定'}
                  style={d.locked ? { color: '#f59e0b' } : undefined}
                  onClick={() => s.updateDrawing(d.id, { locked: !d.locked })}
                >
                  {d.locked ? <Lock size={13} /> : <LockOpen size={13} />}
                </IconAction>
                <IconAction title={d.visible ? '隐藏' : '显示'} onClick={() => s.updateDrawing(d.id, { visible: !d.visible })}>
                  {d.visible ? <Eye size={13} /> : <EyeOff size={13} />}
                </IconAction>
                <IconAction title="删除" onClick={() => s.deleteDrawing(d.id)}>
                  <Trash2 size={13} />
                </IconAction>
              </div>
            ))
          )}
        </Section>
        <Section title="内置与 Pine 指标">
          {indicators.length + scripts.length === 0 && <div className="object-empty">暂无指标，点击顶部「指标」添加</div>}
          {indicators.map((ind) => (
            <IndicatorRow
              key={ind.id}
              data={{ 'data-indicator': ind.id }}
              color="#2962ff"
              name={ind.name}
              visible={ind.visible}
              onToggle={() => s.toggleIndicator(ind.id)}
              settings={{ title: '设置指标参数', icon: <Settings2 size={13} />, run: () => s.setEditingIndicatorId(ind.id) }}
              onSource={() => s.openPineSourceInEditor({ id: null, name: `${ind.name} (自定义)`, code: buildBuiltinPineSource(ind) })}
              onRemove={() => s.removeIndicator(ind.id)}
            />
          ))}
          {scripts.map((o) => (
            <IndicatorRow
              key={o.id}
              data={{ 'data-overlay': o.id }}
              color="#a855f7"
              name={o.shortTitle || o.name}
              visible={o.visible}
              onToggle={() => s.togglePineScriptVisible(o.id)}
              settings={{ title: '调整 Pine 输入参数', icon: <SlidersHorizontal size={13} />, run: () => s.setEditingPineOverlayId(o.id) }}
              onSource={() => s.openPineSourceInEditor({ id: o.scriptId, name: o.name, code: o.code })}
              onRemove={() => s.unmountPineScript(o.id)}
            />
          ))}
        </Section>
      </div>
    </div>
  );
}
