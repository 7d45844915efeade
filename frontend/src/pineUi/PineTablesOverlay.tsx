// Pine tables as boxes over the chart, placed by their position; cells are text, colours
// come in only as colour values. Tables at the top left and top centre stay below the
// chart's legend, which grows with every row it lists.

import { ChevronDown, ChevronUp } from 'lucide-react';
import { useLayoutEffect, useRef, useState, type CSSProperties, type RefObject } from 'react';
import type { PineOverlay } from '../store/pineSlice';
import type { PineTable, PineTableCell } from '../pine/pineTypes';
import './pine.css';

const clean = (c: string | undefined, fallback: string) => (!c || c === 'na' ? fallback : c);

const LEGEND_GAP = 6;

// `legendBottom`: the lowest pixel of the chart's legend, from the top of the pane.
export function tablePlacement(position: string, legendBottom = 0): CSSProperties {
  const top = Math.max(56, legendBottom + LEGEND_GAP);
  switch (position) {
    case 'top_left':
      return { top, left: 8 };
    case 'top_center':
      return { top, left: '50%', transform: 'translateX(-50%)' };
    case 'middle_left':
      return { top: '50%', left: 8, transform: 'translateY(-50%)' };
    case 'middle_center':
      return { top: '50%', left: '50%', transform: 'translate(-50%, -50%)' };
    case 'middle_right':
      return { top: '50%', right: 74, transform: 'translateY(-50%)' };
    case 'bottom_left':
      return { bottom: 32, left: 8 };
    case 'bottom_center':
      return { bottom: 32, left: '50%', transform: 'translateX(-50%)' };
    case 'bottom_right':
      return { bottom: 32, right: 74 };
    default:
      return { top: 48, right: 74 };
  }
}

export function cellFontPx(size: string | undefined, wide: boolean): number {
  return ({ tiny: 10, small: 11, normal: 12, large: 14, huge: 14 } as Record<string, number>)[size ?? ''] ?? (wide ? 11 : 10);
}

const ALIGN: Record<string, CSSProperties['textAlign']> = { left: 'left', right: 'right', center: 'center' };
const VALIGN: Record<string, CSSProperties['verticalAlign']> = { top: 'top', bottom: 'bottom', center: 'middle' };

function Cell({ cell, border }: { cell: PineTableCell; border: string | undefined }) {
  const wide = typeof window !== 'undefined' && window.innerWidth >= 640;
  const span = cell._merge_parent;
  return (
    <td
      title={cell.tooltip || undefined}
      rowSpan={span?.rowspan}
      colSpan={span?.colspan}
      style={{
        background: clean(cell.bgcolor, 'transparent'),
        color: clean(cell.text_color, '#e2e8f0'),
        textAlign: ALIGN[cell.text_halign ?? ''] ?? 'center',
        verticalAlign: VALIGN[cell.text_valign ?? ''] ?? 'middle',
        fontSize: cellFontPx(cell.text_size, wide),
        border,
      }}
    >
      {cell.text}
    </td>
  );
}

function TableBox({ table, title, legendBottom }: { table: PineTable; title: string; legendBottom: number }) {
  const [open, setOpen] = useState(true);
  const borderWidth = table.border_width === undefined ? 1 : table.border_width;
  const border = borderWidth > 0 ? `${borderWidth || 1}px solid ${clean(table.border_color, 'rgba(51, 65, 85, 0.45)')}` : undefined;
  return (
    <div
      className="pine-table-box"
      data-testid="pine-table"
      style={{
        ...tablePlacement(table.position, legendBottom),
        maxWidth: 'calc(100% - 5.2rem)',
        background: clean(table.bgcolor, 'rgba(15, 23, 42, 0.92)'),
        border: `${Math.max(1, table.frame_width)}px solid ${clean(table.frame_color, 'rgba(51, 65, 85, 0.7)')}`,
      }}
      onPointerDown={(e) => e.stopPropagation()}
      onMouseDown={(e) => e.stopPropagation()}
      onWheel={(e) => e.stopPropagation()}
    >
      <button type="button" className="pine-table-head" title="折叠/展开仪表盘" onClick={() => setOpen(!open)}>
        <span>{title}</span>
        {open ? <ChevronUp size={12} /> : <ChevronDown size={12} />}
      </button>
      {open && (
        <div className="pine-table-body">
          <table>
            <tbody>
              {table.cells.map((row, r) => (
                <tr key={r}>{row.map((cell, c) => (cell._merged ? null : <Cell key={c} cell={cell} border={border} />))}</tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </div>
  );
}

// The bottom of the legend beside `el` (both sit in the chart pane), followed as it grows.
function useLegendBottom(el: RefObject<HTMLDivElement | null>, active: boolean): number {
  const [bottom, setBottom] = useState(0);
  useLayoutEffect(() => {
    const legend = el.current?.parentElement?.querySelector<HTMLElement>(':scope > .chart-legend:not(.sub-legend)');
    if (!active || !legend) return;
    const measure = () => setBottom(legend.offsetTop + legend.offsetHeight);
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(legend);
    return () => observer.disconnect();
  }, [el, active]);
  return bottom;
}

export function PineTablesOverlay({ scripts }: { scripts: readonly PineOverlay[] }) {
  const root = useRef<HTMLDivElement>(null);
  const boxes = scripts.filter((s) => s.visible).flatMap((s) => s.tables.map((t) => ({ key: `${s.id}:${t.id}`, table: t, title: s.shortTitle || s.name })));
  const legendBottom = useLegendBottom(root, boxes.length > 0);
  if (boxes.length === 0) return null;
  return (
    <div ref={root} className="pine-tables">
      {boxes.map((b) => (
        <TableBox key={b.key} table={b.table} title={b.title} legendBottom={legendBottom} />
      ))}
    </div>
  );
}
