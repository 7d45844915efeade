// Text notes: the text box that edits a note in place over the chart, and the text
// settings dialog of a note or callout.

import { Bold, Italic } from 'lucide-react';
import { useEffect, useLayoutEffect, useReducer, useRef, useState, type KeyboardEvent } from 'react';
import { DialogFoot } from '../ui/DialogFoot';
import { ModalHead } from '../ui/ModalHead';
import { appStore, useAppStore } from '../store/appStore';
import type { DrawingRecord } from '../types';
import { FONT_SIZES } from './catalog';
import type { PointerChart } from './pointer/chartPointer';
import { priceScaleWidth } from './pointer/priceScaleWidth';
import { canvasMeasure, lineHeightOf, textFont } from './render/textLayout';
import { colorOf, drawnFontSize, flagOf, fontSizeOf, optionalColor, textOf } from './styleValues';

const stop = (e: { stopPropagation(): void }) => e.stopPropagation();

// Where the note's point is on the pane container, following pans and zooms.
function useNotePlace(pane: PointerChart | null, drawing: DrawingRecord | undefined): { x: number; y: number } | null {
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  useEffect(() => {
    if (!pane) return;
    const scale = pane.chart.timeScale();
    scale.subscribeVisibleLogicalRangeChange(redraw);
    return () => {
      try {
        scale.unsubscribeVisibleLogicalRangeChange(redraw);
      } catch {
        /* the chart was removed */
      }
    };
  }, [pane]);
  const point = drawing?.points[0];
  const map = pane?.drawings.mapper();
  if (!pane || !point || !map) return null;
  const y = map.priceToY(point.price);
  const x = map.timeToX(point.time);
  if (y === null || !Number.isFinite(x)) return null;
  return { x: x + priceScaleWidth(pane.chart, 'left'), y };
}

function InPlaceEditor({ pane, drawing }: { pane: PointerChart | null; drawing: DrawingRecord }) {
  const ref = useRef<HTMLTextAreaElement>(null);
  const [text, setText] = useState(() => textOf(drawing.style));
  const [height, setHeight] = useState(32);
  const place = useNotePlace(pane, drawing);
  const size = drawnFontSize(drawing.style);
  const lineHeight = lineHeightOf(size);
  const bold = flagOf(drawing.style, 'bold');
  const italic = flagOf(drawing.style, 'italic');
  const font = textFont(size, bold, italic);
  const widest = Math.max(0, ...text.split('\n').map((l) => canvasMeasure(l || ' ', font)));

  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    el.focus();
    el.setSelectionRange(el.value.length, el.value.length);
  }, []);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    el.style.height = '0px';
    setHeight(Math.max(32, el.scrollHeight));
    el.style.height = '';
  }, [text, size]);
  // The session ends with the editor, whichever way it closes (also with the page).
  useEffect(() => {
    const end = () => appStore.getState().endDrawingTextEdit();
    window.addEventListener('pagehide', end);
    return () => {
      window.removeEventListener('pagehide', end);
      end();
    };
  }, []);

  const close = () => {
    const s = appStore.getState();
    s.endDrawingTextEdit();
    if (s.editingTextId === drawing.id) s.setEditingTextId(null);
  };
  const onKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    e.stopPropagation();
    if (e.nativeEvent.isComposing) return;
    if (e.key === 'Escape' || (e.key === 'Enter' && (e.ctrlKey || e.metaKey))) {
      e.preventDefault();
      close();
    }
  };

  if (!place) return null;
  const showBackground = flagOf(drawing.style, 'showBackground');
  return (
    <textarea
      ref={ref}
      className="text-note-editor"
      data-testid="text-note-editor"
      rows={1}
      placeholder="添加文字"
      value={text}
      spellCheck={false}
      style={{
        left: Math.max(8, place.x),
        top: Math.max(8, Math.round(place.y - lineHeight / 2 - 5)),
        height,
        width: Math.max(120, Math.min(360, widest + 12)),
        font,
        lineHeight: `${lineHeight}px`,
        color: colorOf(drawing.style),
        background: showBackground ? (optionalColor(drawing.style, 'backgroundColor') ?? 'rgba(41, 98, 255, 0.14)') : 'transparent',
      }}
      onChange={(e) => {
        setText(e.target.value);
        appStore.getState().editDrawingText(drawing.id, e.target.value);
      }}
      onKeyDown={onKey}
      onKeyUp={stop}
      onBlur={close}
      onPointerDown={stop}
      onMouseDown={stop}
      onDoubleClick={stop}
    />
  );
}

interface TextSettings {
  text: string;
  color: string;
  fontSize: number;
  bold: boolean;
  italic: boolean;
  showBackground: boolean;
  backgroundColor: string;
  showBorder: boolean;
  borderColor: string;
  wordWrap: boolean;
}

// The dialog's starting values: the drawing's, else the defaults.
export function textSettingsOf(d: DrawingRecord): TextSettings {
  const st = d.style;
  return {
    text: textOf(st),
    color: colorOf(st),
    fontSize: fontSizeOf(st),
    bold: flagOf(st, 'bold'),
    italic: flagOf(st, 'italic'),
    showBackground: flagOf(st, 'showBackground'),
    backgroundColor: (optionalColor(st, 'backgroundColor') ?? '#dbeafe').slice(0, 7),
    showBorder: flagOf(st, 'showBorder'),
    borderColor: (optionalColor(st, 'borderColor') ?? '#9ca3af').slice(0, 7),
    wordWrap: flagOf(st, 'wordWrap'),
  };
}

function TextSettingsDialog({ drawing }: { drawing: DrawingRecord }) {
  const [v, setV] = useState(() => textSettingsOf(drawing));
  const set = <K extends keyof TextSettings>(k: K, value: TextSettings[K]) => setV((o) => ({ ...o, [k]: value }));
  const close = () => appStore.getState().setTextModalId(null);
  const confirm = () => {
    appStore.getState().updateDrawing(drawing.id, { style: { ...v } });
    close();
  };
  return (
    <div className="modal-backdrop" data-testid="text-settings-backdrop" onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <div className="modal text-settings" role="dialog" aria-modal="true" aria-label="文字" data-testid="text-settings">
        <ModalHead onClose={close}>文字</ModalHead>
        <div className="modal-body text-settings-body">
          <div className="ts-row">
            <input type="color" title="文字颜色" aria-label="文字颜色" value={v.color.slice(0, 7)} onChange={(e) => set('color', e.target.value)} />
            <select className="dsb-select" title="字体大小" value={v.fontSize} onChange={(e) => set('fontSize', Number(e.target.value))}>
              {(FONT_SIZES.includes(v.fontSize) ? FONT_SIZES : [...FONT_SIZES, v.fontSize].sort((a, b) => a - b)).map((f) => (
                <option key={f} value={f}>
                  {f}
                </option>
              ))}
            </select>
            <button type="button" className={`dsb-btn${v.bold ? ' on' : ''}`} title="加粗" aria-pressed={v.bold} onClick={() => set('bold', !v.bold)}>
              <Bold size={14} />
            </button>
            <button type="button" className={`dsb-btn${v.italic ? ' on' : ''}`} title="斜体" aria-pressed={v.italic} onClick={() => set('italic', !v.italic)}>
              <Italic size={14} />
            </button>
          </div>
          <textarea className="ts-text" rows={5} placeholder="添加文字" autoFocus value={v.text} onChange={(e) => set('text', e.target.value)} />
          <label className="ts-check">
            <input type="checkbox" checked={v.showBackground} onChange={(e) => set('showBackground', e.target.checked)} />
            背景
            <input
              type="color"
              aria-label="背景颜色"
              disabled={!v.showBackground}
              value={v.backgroundColor}
              onChange={(e) => set('backgroundColor', e.target.value)}
            />
          </label>
          <label className="ts-check">
            <input type="checkbox" checked={v.showBorder} onChange={(e) => set('showBorder', e.target.checked)} />
            边框
            <input type="color" aria-label="边框颜色" disabled={!v.showBorder} value={v.borderColor} onChange={(e) => set('borderColor', e.target.value)} />
          </label>
          <label className="ts-check">
            <input type="checkbox" checked={v.wordWrap} onChange={(e) => set('wordWrap', e.target.checked)} />
            文本换行
          </label>
        </div>
        <DialogFoot onCancel={close} onConfirm={confirm} />
      </div>
    </div>
  );
}

export function TextNoteEditor({ pane }: { pane: PointerChart | null }) {
  const editing = useAppStore((s) => s.drawings.find((d) => d.id === s.editingTextId && d.points.length > 0));
  const modal = useAppStore((s) => s.drawings.find((d) => d.id === s.textModalId));
  return (
    <>
      {editing && <InPlaceEditor key={editing.id} pane={pane} drawing={editing} />}
      {modal && <TextSettingsDialog key={modal.id} drawing={modal} />}
    </>
  );
}
