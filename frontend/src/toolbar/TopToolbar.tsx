import {
  Bell,
  Camera,
  Code,
  GitCompareArrows,
  Maximize,
  Minimize,
  Moon,
  Redo2,
  RefreshCw,
  Rewind,
  RotateCcw,
  Search,
  Settings,
  SquareFunction,
  Sun,
  Undo2,
} from 'lucide-react';
import { useEffect, useState, type ReactNode } from 'react';
import { shortcutLabel } from '../lib/shortcutLabel';
import { appStore, useAppStore } from '../store/appStore';
import { LayoutControls } from './LayoutControls';
import { MenuButton } from './MenuButton';
import { TimeframePicker } from './TimeframePicker';
import { CHART_STYLES, SPLIT_LAYOUTS, chartStyleIcon } from './toolbarOptions';
import './toolbar.css';

const store = () => appStore.getState();
const Sep = () => <span className="tb-sep" aria-hidden="true" />;

function ToolButton({
  title,
  onClick,
  active = false,
  disabled = false,
  label,
  children,
  testId,
}: {
  title: string;
  onClick(): void;
  active?: boolean;
  disabled?: boolean;
  label?: string;
  children: ReactNode;
  testId?: string;
}) {
  return (
    <button
      type="button"
      className={`tb-button${label ? '' : ' tb-icon'}${active ? ' active' : ''}`}
      title={title}
      aria-label={label ? undefined : title}
      aria-pressed={active || undefined}
      disabled={disabled}
      data-testid={testId}
      onClick={onClick}
    >
      {children}
      {label && <span>{label}</span>}
    </button>
  );
}

function useFullscreen(): [boolean, () => void] {
  const [on, setOn] = useState(() => document.fullscreenElement != null);
  useEffect(() => {
    const sync = () => setOn(document.fullscreenElement != null);
    document.addEventListener('fullscreenchange', sync);
    return () => document.removeEventListener('fullscreenchange', sync);
  }, []);
  const toggle = () => {
    const ask = document.fullscreenElement ? document.exitFullscreen?.() : document.documentElement.requestFullscreen?.();
    ask?.catch(() => {});
  };
  return [on, toggle];
}

// The instrument's button; only it renders for a new instrument.
function SymbolButton() {
  const ticker = useAppStore((s) => s.activeSymbol.ticker);
  return (
    <button
      type="button"
      className="tb-button tb-symbol"
      title="搜索股票代码或名称 (快捷键 /)"
      data-testid="toolbar-symbol"
      onClick={() => store().setShowSearchModal(true)}
    >
      <Search size={14} />
      <b>{ticker}</b>
    </button>
  );
}

function LeftGroup() {
  const chartStyle = useAppStore((s) => s.chartStyle);
  const showPineDrawer = useAppStore((s) => s.showPineDrawer);
  const replayOn = useAppStore((s) => s.replay.active || s.replay.selectingCutPoint);
  const canUndo = useAppStore((s) => s.undoStack.length > 0);
  const canRedo = useAppStore((s) => s.redoStack.length > 0);
  const StyleIcon = chartStyleIcon(chartStyle);
  return (
    <div className="tb-group">
      <button type="button" className="tb-button tb-logo" title="Quorvel 终端设置" onClick={() => store().setShowSettingsModal(true)}>
        <img src="/logo.svg" alt="Quorvel" width={28} height={28} />
      </button>
      <SymbolButton />
      <ToolButton title="叠加品种对比（自动切换百分比坐标）" onClick={() => store().setShowCompareModal(true)}>
        <GitCompareArrows size={16} />
      </ToolButton>
      <Sep />
      <TimeframePicker />
      <Sep />
      <MenuButton
        title="图表样式"
        testId="chart-style"
        face={<StyleIcon size={16} />}
        options={CHART_STYLES}
        current={chartStyle}
        onChoose={(id) => store().setChartStyle(id)}
      />
      <Sep />
      <ToolButton title="技术指标与 Pine 脚本" label="指标" onClick={() => store().setShowIndicatorsModal(true)}>
        <SquareFunction size={15} />
      </ToolButton>
      <ToolButton
        title="打开 Pine Script (v5/v6) 指标编辑器"
        label="Pine"
        active={showPineDrawer}
        onClick={() => store().setShowPineDrawer(!store().showPineDrawer)}
      >
        <Code size={15} />
      </ToolButton>
      <ToolButton title="价格警报" label="警报" onClick={() => store().setRightPanel('alerts')}>
        <Bell size={15} />
      </ToolButton>
      <ToolButton title="K 线回放（点击后选择历史起点逐根演练）" label="回放" active={replayOn} onClick={() => store().startReplaySelect()}>
        <Rewind size={15} />
      </ToolButton>
      <Sep />
      <ToolButton title={`撤销画线 (${shortcutLabel('Mod+Z')})`} disabled={!canUndo} onClick={() => store().undoDrawing()}>
        <Undo2 size={16} />
      </ToolButton>
      <ToolButton title={`重做画线 (${shortcutLabel('Mod+Shift+Z')})`} disabled={!canRedo} onClick={() => store().redoDrawing()}>
        <Redo2 size={16} />
      </ToolButton>
    </div>
  );
}

// Spins while bars load; only this button renders for it.
function RefreshButton() {
  const loading = useAppStore((s) => s.loading);
  return (
    <ToolButton title="强制刷新当前 K 线数据" onClick={() => void store().refreshCandles(true)} testId="toolbar-refresh">
      <RefreshCw size={15} className={loading ? 'spin' : undefined} color={loading ? '#2962ff' : undefined} />
    </ToolButton>
  );
}

function RightGroup() {
  const splitLayout = useAppStore((s) => s.splitLayout);
  const theme = useAppStore((s) => s.theme);
  const hasKey = useAppStore((s) => s.config.has_api_key);
  const [fullscreen, toggleFullscreen] = useFullscreen();
  const split = SPLIT_LAYOUTS.find((l) => l.id === splitLayout) ?? SPLIT_LAYOUTS[0];
  const dark = theme === 'dark';
  return (
    <div className="tb-group">
      <ToolButton title={`重置图表视图 (${shortcutLabel('Alt+R')})`} label="重置视图" onClick={() => store().triggerResetView()}>
        <RotateCcw size={14} />
      </ToolButton>
      <MenuButton
        title="多图分屏布局"
        testId="split-layout"
        face={
          <>
            <split.icon size={14} />
            <span>{split.label}</span>
          </>
        }
        options={SPLIT_LAYOUTS.map((l) => ({ id: l.id, label: l.label, icon: <l.icon size={14} /> }))}
        current={splitLayout}
        width={160}
        onChoose={(id) => store().setSplitLayout(id)}
      />
      <LayoutControls />
      <Sep />
      <RefreshButton />
      <ToolButton title="快速搜索 (/)" onClick={() => store().setShowSearchModal(true)}>
        <Search size={15} />
      </ToolButton>
      <ToolButton
        title={dark ? '切换浅色主题' : '切换深色主题'}
        onClick={() =>
          void store()
            .setTheme(dark ? 'light' : 'dark')
            .catch(() => {})
        }
        testId="toolbar-theme"
      >
        {dark ? <Sun size={15} /> : <Moon size={15} />}
      </ToolButton>
      <ToolButton
        title={hasKey ? '设置（已配置扶摇 API Key）' : '设置（点击配置同花顺扶摇 API Key）'}
        onClick={() => store().setShowSettingsModal(true)}
        testId="toolbar-settings"
      >
        <span className="tb-dot-host">
          <Settings size={15} />
          <span className="tb-dot" style={{ background: hasKey ? '#089981' : '#f59e0b' }} />
        </span>
      </ToolButton>
      <ToolButton title="全屏模式" onClick={toggleFullscreen}>
        {fullscreen ? <Minimize size={15} /> : <Maximize size={15} />}
      </ToolButton>
      <ToolButton title="保存当前图表截图 (PNG)" onClick={() => store().triggerScreenshot()}>
        <Camera size={15} />
      </ToolButton>
    </div>
  );
}

export function TopToolbar() {
  return (
    <div className="top-toolbar-strip no-scrollbar" role="toolbar" aria-label="顶部工具栏" data-testid="top-toolbar">
      <LeftGroup />
      <span className="tb-fill" />
      <RightGroup />
    </div>
  );
}
