// How a text note is laid out: its font, lines (wrapped at 320 px when asked) and box. The
// first line is centred on the note's point, which is the box's left edge.

import type { DrawingStyle } from '../../types';
import { drawnFontSize, flagOf, textOf } from '../styleValues';

export const TEXT_PLACEHOLDER = '添加文字';
const WRAP_WIDTH = 320;
const PAD_X = 8;
const PAD_Y = 5;

export type MeasureText = (text: string, font: string) => number;

export interface TextLayout {
  font: string;
  size: number;
  lineHeight: number;
  lines: string[];
  placeholder: boolean;
  left: number;
  top: number;
  width: number;
  height: number;
}

export const textFont = (size: number, bold: boolean, italic: boolean): string =>
  `${italic ? 'italic ' : ''}${bold ? 'bold ' : ''}${size}px -apple-system, BlinkMacSystemFont, "SF Pro Text", "PingFang SC", sans-serif`;

export const lineHeightOf = (size: number): number => Math.round(1.32 * size);

function wrapLine(line: string, font: string, measure: MeasureText): string[] {
  if (line === '') return [''];
  const out: string[] = [];
  let current = '';
  for (const ch of Array.from(line)) {
    if (current !== '' && measure(current + ch, font) > WRAP_WIDTH) {
      out.push(current);
      current = ch;
    } else {
      current += ch;
    }
  }
  out.push(current);
  return out;
}

export function layoutText(style: Partial<DrawingStyle> | undefined, x: number, y: number, measure: MeasureText): TextLayout {
  const size = drawnFontSize(style);
  const lineHeight = lineHeightOf(size);
  const font = textFont(size, flagOf(style, 'bold'), flagOf(style, 'italic'));
  const text = textOf(style);
  const placeholder = text.trim() === '';
  let lines = (placeholder ? TEXT_PLACEHOLDER : text).split('\n');
  if (flagOf(style, 'wordWrap')) lines = lines.flatMap((l) => wrapLine(l, font, measure));
  let widest = 0;
  for (const l of lines) widest = Math.max(widest, measure(l, font));
  return {
    font,
    size,
    lineHeight,
    lines,
    placeholder,
    left: x,
    top: Math.round(y - lineHeight / 2 - PAD_Y),
    width: Math.max(48, Math.ceil(widest + 2 * PAD_X)),
    height: lines.length * lineHeight + 2 * PAD_Y,
  };
}

// A measure for places without a canvas: about 0.6 em a character, 1 em for wide ones.
export function estimateTextWidth(text: string, font: string): number {
  const size = Number(/(\d+(?:\.\d+)?)px/.exec(font)?.[1] ?? 12);
  let w = 0;
  for (const ch of text) w += (ch.codePointAt(0) ?? 0) > 0x2e80 ? size : size * 0.6;
  return w;
}

let measuringContext: CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D | null | undefined;

// Measures with a canvas when the page has one.
export function canvasMeasure(text: string, font: string): number {
  if (measuringContext === undefined) {
    measuringContext = typeof OffscreenCanvas !== 'undefined' ? new OffscreenCanvas(1, 1).getContext('2d') : null;
  }
  if (!measuringContext) return estimateTextWidth(text, font);
  measuringContext.font = font;
  return measuringContext.measureText(text).width;
}
