// Reading a drawing's style: every key may be missing or of the wrong type in a stored
// record, and reads as its default then.

import type { DrawingStyle } from '../types';

type Style = Partial<DrawingStyle> | Record<string, unknown> | undefined | null;

const DEFAULT_COLOR = '#2962ff';
export const DEFAULT_FONT_SIZE = 20;

const str = (v: unknown): string | undefined => (typeof v === 'string' && v !== '' ? v : undefined);

export const colorOf = (style: Style, fallback = DEFAULT_COLOR): string => str(style?.color) ?? fallback;

export function lineWidthOf(style: Style, fallback = 2): number {
  const w = style?.lineWidth;
  return typeof w === 'number' && Number.isFinite(w) && w > 0 ? w : fallback;
}

export const lineStyleOf = (style: Style): string => str(style?.lineStyle) ?? 'solid';

export function fontSizeOf(style: Style): number {
  const f = style?.fontSize;
  return typeof f === 'number' && Number.isFinite(f) && f > 0 ? f : DEFAULT_FONT_SIZE;
}

// The font size text is drawn at.
export const drawnFontSize = (style: Style): number => Math.min(72, Math.max(10, fontSizeOf(style)));

export const textOf = (style: Style): string => (typeof style?.text === 'string' ? style.text : '');
export const flagOf = (style: Style, key: 'bold' | 'italic' | 'showBackground' | 'showBorder' | 'wordWrap'): boolean => style?.[key] === true;
export const optionalColor = (style: Style, key: 'backgroundColor' | 'borderColor'): string | undefined => str(style?.[key]);
