// The chart's right-click menu: drawing items when a drawing was hit, view and crosshair
// items, alerts and the position cost at the clicked price, table and object views,
// templates, bulk removal and settings.

import { Check, ChevronRight } from 'lucide-react';
import { useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { appStore, useAppStore } from '../store/appStore';
import { formatPrice, roundPrice } from '../kit/precision';
import { useDismiss } from '../ui/useDismiss';
import { isApplePlatform, shortcutLabel } from '../lib/shortcutLabel';
import type { ContextMenuState } from '../drawings/pointer/chartPointer';

export const MENU_MARGIN = 8;
export const SUBMENU_WIDTH = 210;

// Where the menu goes once its size is known: at the click, moved so that it stays 8 px
// inside the window on the right and the bottom, and never above or left of 8 px.
export function placeMenu(
  click: { x: number; y: number },
  size: { width: number; height: number },
  viewport: { width: number; height: number },
): { left: number; top: number; submenuLeft: boolean } {
  const left = Math.max(MENU_MARGIN, Math.min(click.x, viewport.width - MENU_MARGIN - size.width));
  const top = Math.max(MENU_MARGIN, Math.min(click.y, viewport.height - MENU_MARGIN - size.height));
  return { left, top, submenuLeft: left + size.width + SUBMENU_WIDTH > viewport.width };
}

// The tool's label for a drawing heading; the drawing tools supply the catalogue.
export type ToolLabel = (toolType: string) => string | undefined;

interface ItemProps {
  children: ReactNode;
  hint?: string;
  danger?: boolean;
  checked?: boolean;
  disabled?: boolean;
  onClick?: () => void;
  testId?: string;
}

function Item({ children, hint, danger, checked, disabled, onClick, testId }: ItemProps) {
  return (
    <button type="button" role="menuitem" className={`menu-item${danger ? ' danger' : ''}`} disabled={disabled} onClick={onClick} data-testid={testId}>
      <span className="menu-check">{checked ? <Check size={13} /> : null}</span>
      <span className="menu-label">{children}</span>
      {hint && <span className="menu-hint">{hint}</span>}
    </button>
  );
}

const Separator = () => <div className="menu-separator" role="separator" />;

export function ChartContextMenu({
  menu,
  lockCrosshair,
  lastClose,
  precision,
  toolLabel = () => undefined,
  onClose,
  onResetView,
  onToggleLockCrosshair,
  onNotify,
}: {
  menu: ContextMenuState;
  lockCrosshair: boolean;
  lastClose: number | null;
  precision: number;
  toolLabel?: ToolLabel;
  onClose(): void;
  onResetView(): void;
  onToggleLockCrosshair(): void;
  onNotify(text: string): void;
}) {
  const ref = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState({ left: menu.clientX, top: menu.clientY, submenuLeft: false });
  const [templatesOpen, setTemplatesOpen] = useState(false);

  const symbol = useAppStore((s) => s.activeSymbol);
  const drawings = useAppStore((s) => s.drawings);
  const copiedDrawing = useAppStore((s) => s.copiedDrawing);
  const positions = useAppStore((s) => s.positions);
  const showAlertLines = useAppStore((s) => s.showAlertLines);
  const showPositionLine = useAppStore((s) => s.showPositionLine);
  const indicatorCount = useAppStore((s) => s.indicators.length + s.mountedScripts.length);
  const layouts = useAppStore((s) => s.layouts);
  const activeLayoutId = useAppStore((s) => s.activeLayoutId);

  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const rect = el.getBoundingClientRect();
    setPlace(
      placeMenu({ x: menu.clientX, y: menu.clientY }, { width: rect.width, height: rect.height }, { width: window.innerWidth, height: window.innerHeight }),
    );
  }, [menu.clientX, menu.clientY]);

  useDismiss(ref, onClose);

  const store = () => appStore.getState();
  const run = (f: () => void) => () => {
    f();
    onClose();
  };

  const p = roundPrice(menu.price, precision);
  const pText = formatPrice(p, precision);
  const hit = menu.hitDrawingId ? drawings.find((d) => d.id === menu.hitDrawingId) : undefined;
  const position = positions[symbol.thscode];
  const drawingCount = drawings.length;
  const labelOf = (tool: string) => toolLabel(tool);

  const copyPrice = async () => {
    try {
      await navigator.clipboard.writeText(pText);
      onNotify(`已复制价格 ${pText}`);
    } catch {
      onNotify(`价格 ${pText}`);
    }
  };

  const addAlert = () => {
    const above = menu.price >= (lastClose ?? menu.price);
    store().createAlert({
      symbol: symbol.thscode,
      name: symbol.name,
      condition: above ? 'price_above' : 'price_below',
      threshold: p,
      note: above ? '突破右键设定价' : '跌破右键设定价',
    });
    store().openRightPanel('alerts');
    onNotify(`已添加警报：${symbol.ticker} ${above ? '≥' : '≤'} ${pText}`);
  };

  return (
    <div
      ref={ref}
      className="chart-menu context-menu"
      role="menu"
      data-testid="chart-context-menu"
      style={{ left: place.left, top: place.top }}
      onContextMenu={(e) => e.preventDefault()}
      onPointerDown={(e) => e.stopPropagation()}
      onMouseDown={(e) => e.stopPropagation()}
    >
      {hit && (
        <>
          <div className="menu-heading">{labelOf(hit.tool_type) ?? hit.tool_type}</div>
          <Item
            hint={shortcutLabel('Mod+C')}
            onClick={run(() => {
              store().copyDrawing(hit.id);
              onNotify(`已复制画线，可按 ${shortcutLabel('Mod+V')} 或右键粘贴`);
            })}
          >
            复制画线
          </Item>
          <Item onClick={run(() => store().updateDrawing(hit.id, { locked: !hit.locked }))}>{hit.locked ? '解锁画线' : '锁定画线'}</Item>
          <Item onClick={run(() => store().updateDrawing(hit.id, { visible: false }))}>隐藏画线</Item>
          <Item danger hint={isApplePlatform() ? '⌫' : 'Del'} onClick={run(() => store().deleteDrawing(hit.id))}>
            删除画线
          </Item>
          <Separator />
        </>
      )}
      <Item hint={shortcutLabel('Alt+R')} onClick={run(onResetView)}>
        重置图表视图
      </Item>
      <Separator />
      <Item onClick={run(() => void copyPrice())}>复制价格 {pText}</Item>
      <Item
        hint={shortcutLabel('Mod+V')}
        disabled={!copiedDrawing}
        onClick={run(() => {
          if (!copiedDrawing) return;
          store().pasteDrawing({ time: menu.time, price: menu.price });
          onNotify(`已粘贴 ${labelOf(copiedDrawing.tool_type) ?? '画线'}`);
        })}
      >
        粘贴
      </Item>
      <Separator />
      <Item hint={shortcutLabel('Alt+A')} onClick={run(addAlert)} testId="menu-add-alert">
        以{pText}在{symbol.ticker}上添加警报...
      </Item>
      <Item
        onClick={run(() => {
          store().savePosition({ symbol: symbol.thscode, cost_price: p, quantity: position?.quantity ?? 0, note: position?.note ?? '' });
          onNotify(`已设置 ${symbol.ticker} 持仓成本价：${pText}`);
        })}
      >
        以{pText}设为持仓成本价
      </Item>
      {position && (
        <Item
          danger
          onClick={run(() => {
            store().deletePositionRecord(symbol.thscode);
            onNotify(`已清除 ${symbol.ticker} 持仓成本线`);
          })}
        >
          清除当前标的持仓成本
        </Item>
      )}
      <Separator />
      <Item checked={showAlertLines} onClick={run(() => store().toggleShowAlertLines())}>
        主图显示价格警报虚线
      </Item>
      <Item checked={showPositionLine} onClick={run(() => store().toggleShowPositionLine())}>
        主图显示持仓成本线
      </Item>
      <Separator />
      <Item checked={lockCrosshair} onClick={run(onToggleLockCrosshair)}>
        按时间锁定垂直光标线
      </Item>
      <Separator />
      <Item onClick={run(() => store().openRightPanel('data'))}>表格视图</Item>
      <Item onClick={run(() => store().openRightPanel('objects'))}>对象树</Item>
      <div className="menu-sub-host" onMouseEnter={() => setTemplatesOpen(true)} onMouseLeave={() => setTemplatesOpen(false)}>
        <button type="button" role="menuitem" className="menu-item" aria-haspopup="menu" onClick={() => setTemplatesOpen((o) => !o)}>
          <span className="menu-check" />
          <span className="menu-label">图表模板</span>
          <ChevronRight size={13} />
        </button>
        {templatesOpen && (
          <div className={`chart-menu submenu${place.submenuLeft ? ' to-left' : ''}`} role="menu">
            <Item
              onClick={run(() => {
                const rec = store().saveCurrentLayout(undefined, true);
                onNotify(`已保存图表模板「${rec.name}」`);
              })}
            >
              保存当前为新模板
            </Item>
            <Separator />
            {layouts.length === 0 ? (
              <div className="menu-empty">暂无已保存模板</div>
            ) : (
              layouts.map((l) => (
                <Item
                  key={l.id}
                  checked={l.id === activeLayoutId}
                  onClick={run(() => {
                    void store().applySavedLayout(l.id);
                    onNotify(`已应用模板「${l.name}」`);
                  })}
                >
                  {l.name}
                </Item>
              ))
            )}
          </div>
        )}
      </div>
      {(indicatorCount > 0 || drawingCount > 0) && (
        <>
          <Separator />
          {indicatorCount > 0 && (
            <Item
              danger
              onClick={run(() => {
                store().removeAllIndicators();
                onNotify(`已移除 ${indicatorCount} 个指标`);
              })}
            >
              移除{indicatorCount}个指标
            </Item>
          )}
          {drawingCount > 0 && (
            <Item
              danger
              onClick={run(() => {
                store().clearDrawings();
                onNotify(`已移除 ${drawingCount} 个绘图`);
              })}
            >
              移除{drawingCount}个绘图
            </Item>
          )}
        </>
      )}
      <Separator />
      <Item onClick={run(() => store().setShowSettingsModal(true))}>设置...</Item>
    </div>
  );
}
