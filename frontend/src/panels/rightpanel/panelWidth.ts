import { LOCAL_STORAGE_KEYS } from '../../constants';

export const DEFAULT_PANEL_WIDTH = 300;
export const MIN_PANEL_WIDTH = 220;
export const MAX_PANEL_WIDTH = 560;

export const clampPanelWidth = (w: number) => Math.min(MAX_PANEL_WIDTH, Math.max(MIN_PANEL_WIDTH, Math.round(w)));

type Storage = Pick<globalThis.Storage, 'getItem' | 'setItem'>;

// The stored width: a finite number, rounded and clamped; anything else gives 300.
export function readPanelWidth(storage: Storage | null): number {
  let text: string | null = null;
  try {
    text = storage?.getItem(LOCAL_STORAGE_KEYS.rightPanelWidth) ?? null;
  } catch {
    text = null;
  }
  if (text === null || text.trim() === '') return DEFAULT_PANEL_WIDTH;
  const n = Number(text);
  return Number.isFinite(n) ? clampPanelWidth(n) : DEFAULT_PANEL_WIDTH;
}

export function writePanelWidth(storage: Storage | null, width: number): void {
  try {
    storage?.setItem(LOCAL_STORAGE_KEYS.rightPanelWidth, String(width));
  } catch {
    /* ignored */
  }
}

// Dragging the handle to the left widens the panel.
export const draggedWidth = (startWidth: number, startX: number, x: number) => clampPanelWidth(startWidth + (startX - x));
