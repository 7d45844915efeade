// The style bar of the selected drawing: colour, and either the text settings of a note or
// the width and dash of a line (and a callout's text), then lock, hide, delete and done.
// Each click is one saved, undoable edit.

import { Eye, EyeOff, Lock, LockOpen, Trash2 } from 'lucide-react';
import { useEffect, useState } from 'react';
import { appStore, useAppStore } from '../store/appStore';
import type { DrawingRecord, DrawingStyle } from '../types';
import { FONT_SIZES, STYLE_SWATCHES, toolLabel } from './catalog';
import { colorOf, flagOf, fontSizeOf, lineStyleOf, lineWidthOf, textOf } from './styleValues';

const LINE_STYLES: readonly [string, string][] = [
  ['solid', '实线'],
  ['dashed', '虚线'],
  ['dotted', '点线'],
];

const stop = (e: { stopPropagation(): void }) => e.stopPropagation();

function CalloutText({ drawing }: { drawing: DrawingRecord }) {
  const [text, setText] = useState(() => textOf(drawing.style));
  useEffect(() => () => appStore.getState().endDrawingTextEdit(), []);
  return (
    <input
      className="dsb-text"
      placeholder="输入文字标注..."
      value={text}
      onChange={(e) => {
        setText(e.target.value);
        appStore.getState().editDrawingText(drawing.id, e.target.value);
      }}
      onBlur={() => appStore.getState().endDrawingTextEdit()}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === 'Enter' || e.key === 'Escape') (e.target as HTMLInputElement).blur();
      }}
    />
  );
}

export function DrawingStyleBar() {
  const drawing = useAppStore((s) => s.drawings.find((d) => d.id === s.selectedDrawingId));
  if (!drawing) return null;
  const { style } = drawing;
  const s = () => appStore.getState();
  const set = (patch: Partial<DrawingStyle>) => s().updateDrawing(drawing.id, { style: patch });
  const color = colorOf(style);
  const note = drawing.tool_type === 'text_note';
  return (
    <div className="drawing-style-bar" data-testid="drawing-style-bar" onPointerDown={stop} onMouseDown={stop} onDoubleClick={stop} onContextMenu={stop}>
      <span className="dsb-label">{toolLabel(drawing.tool_type) ?? drawing.tool_type}</span>
      <span className="dsb-swatches">
        {STYLE_SWATCHES.map((c) => (
          <button
            key={c}
            type="button"
            className={`dsb-swatch${c === color ? ' on' : ''}`}
            style={{ background: c }}
            title={c}
            aria-label={c}
            onClick={() => set({ color: c })}
          />
        ))}
      </span>
      {note ? (
        <>
          <select className="dsb-select" title="字体大小" value={fontSizeOf(style)} onChange={(e) => set({ fontSize: Number(e.target.value) })}>
            {FONT_SIZES.map((f) => (
              <option key={f} value={f}>
                {f}
              </option>
            ))}
          </select>
          <button
            type="button"
            className={`dsb-btn bold${flagOf(style, 'bold') ? ' on' : ''}`}
            title="加粗"
            onClick={() => set({ bold: !flagOf(style, 'bold') })}
          >
            B
          </button>
          <button
            type="button"
            className={`dsb-btn italic${flagOf(style, 'italic') ? ' on' : ''}`}
            title="斜体"
            onClick={() => set({ italic: !flagOf(style, 'italic') })}
          >
            I
          </button>
          <button type="button" className="dsb-btn" onClick={() => s().setEditingTextId(drawing.id)}>
            直接在图中编辑
          </button>
          <button
            type="button"
            className="dsb-btn"
            onClick={() => {
              s().setEditingTextId(null);
              s().setTextModalId(drawing.id);
            }}
          >
            文字设置
          </button>
        </>
      ) : (
        <>
          <span className="dsb-group">
            {[1, 2, 3, 4].map((w) => (
              <button
                key={w}
                type="button"
                className={`dsb-btn width${lineWidthOf(style) === w ? ' on' : ''}`}
                title={`线宽 ${w}px`}
                onClick={() => set({ lineWidth: w })}
              >
                <span className="dsb-width" style={{ height: w }} />
              </button>
            ))}
          </span>
          <span className="dsb-group">
            {LINE_STYLES.map(([id, label]) => (
              <button key={id} type="button" className={`dsb-btn${lineStyleOf(style) === id ? ' on' : ''}`} onClick={() => set({ lineStyle: id })}>
                {label}
              </button>
            ))}
          </span>
          {drawing.tool_type === 'callout' && <CalloutText key={drawing.id} drawing={drawing} />}
        </>
      )}
      <button
        type="button"
        className={`icon-button${drawing.locked ? ' dsb-amber' : ''}`}
        title={drawing.locked ? '解锁画线' : '锁定画线'}
        aria-label={drawing.locked ? '解锁画线' : '锁定画线'}
        onClick={() => s().updateDrawing(drawing.id, { locked: !drawing.locked })}
      >
        {drawing.locked ? <Lock size={14} /> : <LockOpen size={14} />}
      </button>
      <button
        type="button"
        className="icon-button"
        title={drawing.visible ? '隐藏' : '显示'}
        aria-label={drawing.visible ? '隐藏' : '显示'}
        onClick={() => s().updateDrawing(drawing.id, { visible: !drawing.visible })}
      >
        {drawing.visible ? <Eye size={14} /> : <EyeOff size={14} />}
      </button>
      <button type="button" className="icon-button dsb-danger" title="删除画线 (Delete)" aria-label="删除画线" onClick={() => s().deleteDrawing(drawing.id)}>
        <Trash2 size={14} />
      </button>
      <button type="button" className="dsb-btn done" onClick={() => s().setSelectedDrawingId(null)}>
        完成编辑
      </button>
    </div>
  );
}
