// The page's keyboard shortcuts, all handled by one listener on the window so that each key
// press acts once.

import { handleChartKey } from '../chart/chartKeys';
import { finishPathDraft } from '../drawings/pointer/pathFinisher';
import type { AppStore } from '../store/appStore';
import { anyDialogOpen } from '../store/openDialogs';
import { isTypingTarget } from '../ui/typingTarget';

export interface KeyLike {
  key: string;
  code?: string; // the physical key ("KeyR")
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  target: EventTarget | null;
}

export interface KeyEnv {
  notify(text: string): void;
  hasTextSelection(): boolean;
}

// The shortcuts that act on drawings; answers whether one was handled.
function drawingKey(e: KeyLike, key: string, mod: boolean, s: AppStore, env: KeyEnv): boolean {
  if (e.key === 'Delete' || e.key === 'Backspace') {
    if (!s.selectedDrawingId) return false;
    s.deleteDrawing(s.selectedDrawingId);
    return true;
  }
  if (mod && key === 'z') {
    if (e.shiftKey) s.redoDrawing();
    else s.undoDrawing();
    return true;
  }
  if (mod && !e.shiftKey && key === 'c') {
    if (!s.selectedDrawingId || env.hasTextSelection()) return false;
    s.copyDrawing(s.selectedDrawingId);
    env.notify('已复制画线');
    return true;
  }
  if (mod && !e.shiftKey && key === 'v') {
    if (!s.copiedDrawing) return false;
    s.pasteDrawing();
    env.notify('已粘贴画线');
    return true;
  }
  return false;
}

// Runs the shortcut of one key press; answers whether it handled it (the caller then
// suppresses the browser's own action).
export function handleGlobalKey(e: KeyLike, s: AppStore, env: KeyEnv): boolean {
  const typing = isTypingTarget(e.target);
  const mod = e.ctrlKey || e.metaKey;
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;

  if (e.key === 'Escape') {
    s.setShowSearchModal(false);
    s.setShowSettingsModal(false);
    s.setShowIndicatorsModal(false);
    s.setShowCompareModal(false);
    if (s.textModalId !== null) s.setTextModalId(null);
    if (s.replay.selectingCutPoint) s.exitReplay();
    if (s.activeTool !== 'crosshair') s.setActiveTool('crosshair');
    else s.setSelectedDrawingId(null);
    return false;
  }
  // Enter finishes a path being placed, wherever the focus is.
  if (e.key === 'Enter' && !mod && s.activeTool === 'path' && finishPathDraft()) return true;
  if (mod && !e.altKey && key === 'k') {
    s.setShowSearchModal(true);
    return true;
  }
  if (typing) return false;
  if (handleChartKey(e, s, env)) return true;

  // With a dialog open, focus sits on its controls: the drawing keys are not meant for the chart.
  if (!anyDialogOpen(s) && drawingKey(e, key, mod, s, env)) return true;
  if (e.key === '/' && !mod && !e.altKey) {
    s.setShowSearchModal(true);
    return true;
  }
  if ((e.key === '0' || e.key === '6') && !mod && !e.altKey && !anyDialogOpen(s)) {
    s.setShowSearchModal(true, e.key);
    return true;
  }
  return false;
}
