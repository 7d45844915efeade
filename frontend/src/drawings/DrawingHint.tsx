// The tag at the chart's bottom right while a tool is active: what to do next, and a way out.

import { useAppStore } from '../store/appStore';
import { FREEHAND_CLICKS, PATH_CLICKS, toolClicks, toolLabel } from './catalog';

export function hintText(tool: string, placed: number): string {
  const label = toolLabel(tool) ?? tool;
  const clicks = toolClicks(tool);
  if (clicks === PATH_CLICKS) return `${label}（已点 ${placed} 点，双击或回车完成）`;
  // The zoom box is dragged like a stroke.
  if (clicks === FREEHAND_CLICKS || tool === 'zoom_box') return `${label}（按住鼠标拖动绘制）`;
  if (clicks > 1) return `${label}（已选 ${placed}/${clicks} 点）`;
  return `${label}（点击图表放置）`;
}

export function DrawingHint({ placed }: { placed: number }) {
  const tool = useAppStore((s) => s.activeTool);
  const setActiveTool = useAppStore((s) => s.setActiveTool);
  if (tool === 'crosshair') return null;
  return (
    <div className="drawing-hint" data-testid="drawing-hint">
      <span>{hintText(tool, placed)}</span>
      <button type="button" onClick={() => setActiveTool('crosshair')}>
        Esc 取消
      </button>
    </div>
  );
}
