import { describe, expect, it } from 'vitest';
import { LOCAL_STORAGE_KEYS } from '../constants';
import { capturedFractions, loadFractions, saveFractions, stretchFactors } from './subpanes';

const memoryStorage = (initial?: string) => {
  const m = new Map<string, string>();
  if (initial !== undefined) m.set(LOCAL_STORAGE_KEYS.subpaneFractions, initial);
  return { getItem: (k: string) => m.get(k) ?? null, setItem: (k: string, v: string) => void m.set(k, v), map: m };
};

describe('stored shares', () => {
  it.each([
    ['{"ind:a":0.25,"ind:b":0.02,"ind:c":0.85,"ind:d":"0.3","ind:e":0.8}', { 'ind:a': 0.25 }],
    ['not json', {}],
    ['[0.2]', {}],
    ['null', {}],
  ])('%s loads as %j', (raw, expected) => {
    expect(loadFractions(memoryStorage(raw))).toEqual(expected);
  });

  it('are written whole, rounded to four decimals', () => {
    const st = memoryStorage();
    saveFractions({ 'ind:a': 0.123456, 'pine:b': 0.3 }, st);
    expect(JSON.parse(st.map.get(LOCAL_STORAGE_KEYS.subpaneFractions)!)).toEqual({ 'ind:a': 0.1235, 'pine:b': 0.3 });
  });
});

describe('stretch factors', () => {
  it.each([
    [['main'], {}, [1000]],
    [['main', 'ind:a'], {}, [820, 180]],
    [['main', 'ind:a', 'ind:b', 'ind:c'], { 'ind:a': 0.3, 'ind:b': 0.3, 'ind:c': 0.3 }, [280, 240, 240, 240]],
  ])('%j with %j -> %j', (keys, fractions, expected) => {
    stretchFactors(keys, fractions).forEach((f, i) => expect(f).toBeCloseTo(expected[i], 6));
  });

  it('never gives the main pane less than a fifth', () => {
    const keys = ['main', ...Array.from({ length: 6 }, (_, i) => `ind:${i}`)];
    expect(stretchFactors(keys, {})[0]).toBeCloseTo(280, 6);
  });
});

describe('capturing dragged shares', () => {
  it('takes the new shares of sub-panes and keeps the others', () => {
    const next = capturedFractions(['main', 'ind:a', 'ind:b'], [600, 300, 100], { 'ind:a': 0.18, 'pine:x': 0.2 });
    expect(next).toEqual({ 'ind:a': 0.3, 'ind:b': 0.1, 'pine:x': 0.2 });
  });
  it.each([
    [['main'], [1000]],
    [['main', 'ind:a'], [820]],
    [
      ['main', 'ind:a'],
      [0, 0],
    ],
    [
      ['main', 'ind:a'],
      [820, 180],
    ],
    [
      ['main', 'ind:a'],
      [990, 10],
    ],
  ])('nothing changes for %j with factors %j', (keys, factors) => {
    expect(capturedFractions(keys, factors, { 'ind:a': 0.18 })).toBeNull();
  });
});
