import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakePane } from '../drawings/pointer/fakePane';
import { registerPathFinisher } from '../drawings/pointer/pathFinisher';
import { appStore } from '../store/appStore';
import { bars } from '../testing/fakeHost';
import { handleGlobalKey } from './globalKeys';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const initial = appStore.getState();

beforeEach(() => {
  vi.spyOn(appStore.deps.bridge, 'upsertDrawing').mockResolvedValue(null);
});
afterEach(() => {
  appStore.setState(initial, true);
  vi.restoreAllMocks();
});

const s = () => appStore.getState();

describe('keys of the drawing tools in the one keyboard handler', () => {
  const env = { notify: () => {}, hasTextSelection: () => false };
  const key = (k: string, target: EventTarget | null = document.body) =>
    handleGlobalKey({ key: k, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, target }, s(), env);

  it('finishes a path with Enter wherever the focus is, and closes the text dialog with Escape', () => {
    appStore.setState({ candles: bars(20) });
    const pane = fakePane(appStore, bars(20));
    const input = document.createElement('input');
    // The chart pane's pointer layer registers the finisher when it mounts.
    const unregister = registerPathFinisher(() => pane.pointer.finishPath());
    act(() => s().setActiveTool('path'));
    pane.click(2, 12);
    expect(key('Enter', input)).toBe(false);
    pane.click(6, 16);
    expect(key('Enter', input)).toBe(true);
    unregister();
    expect(s().drawings[0]).toMatchObject({ tool_type: 'path' });
    // With the text dialog open, Delete on one of its buttons leaves the drawing alone.
    const id = s().drawings[0].id;
    appStore.setState({ textModalId: id, selectedDrawingId: id });
    expect(key('Delete', document.createElement('button'))).toBe(false);
    expect(s().drawings).toHaveLength(1);
    key('Escape');
    expect(s().textModalId).toBeNull();
    pane.dispose();
  });
});
