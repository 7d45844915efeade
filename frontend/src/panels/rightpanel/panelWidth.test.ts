import { describe, expect, it } from 'vitest';
import { LOCAL_STORAGE_KEYS } from '../../constants';
import { draggedWidth, readPanelWidth, writePanelWidth } from './panelWidth';

const stored = (text: string | null) => ({ getItem: () => text, setItem: () => {} });

describe('right panel width', () => {
  it.each([
    ['900', 560],
    ['100', 220],
    ['333.6', 334],
    ['abc', 300],
    ['', 300],
    ['Infinity', 300],
    [null, 300],
  ])('stored %s opens at %s', (text, width) => {
    expect(readPanelWidth(stored(text))).toBe(width);
  });

  it('keeps its width under its own key, beside the Pine drawer width', () => {
    const items = new Map([[LOCAL_STORAGE_KEYS.pineDrawerWidth as string, '900']]);
    const storage = { getItem: (k: string) => items.get(k) ?? null, setItem: (k: string, v: string) => void items.set(k, v) };
    expect(readPanelWidth(storage)).toBe(300);
    writePanelWidth(storage, 410);
    expect(readPanelWidth(storage)).toBe(410);
    expect(Object.fromEntries(items)).toEqual({
      [LOCAL_STORAGE_KEYS.pineDrawerWidth]: '900',
      [LOCAL_STORAGE_KEYS.rightPanelWidth]: '410',
    });
  });

  it('a storage that throws gives 300', () => {
    expect(
      readPanelWidth({
        getItem: () => {
          throw new Error('denied');
        },
        setItem: () => {},
      }),
    ).toBe(300);
  });

  it('follows the pointer to the left and stays within 220 … 560', () => {
    expect(draggedWidth(300, 1000, 900.4)).toBe(400);
    expect(draggedWidth(300, 1000, 100)).toBe(560);
    expect(draggedWidth(300, 1000, 1200)).toBe(220);
  });
});
