import { describe, expect, it } from 'vitest';
import type { Candle, IndicatorResult } from '../types';
import fixture from './fixtures/indicatorAnswers.json';
import { barFingerprint, decodeIndicatorColumns, indicatorResultsOf, type IndicatorColumns } from './indicatorColumns';

// Both answers of the back end to one call (60 bars, eleven kinds with lines, histograms,
// point colours, dots and sparse structure points).
const candles = fixture.candles as Candle[];
const plain = fixture.json as IndicatorResult[];
const columns = fixture.columns as unknown as IndicatorColumns;

describe('the indicator answer in columns', () => {
  it('decodes to the results of the JSON answer, also without its bar times over the bars it was computed from', () => {
    expect(decodeIndicatorColumns(columns)).toEqual(plain);
    expect(indicatorResultsOf(columns)).toEqual(indicatorResultsOf(plain));
    const { times, ...withoutTimes } = columns;
    expect(times).toEqual(candles.map((c) => c.time));
    expect(
      decodeIndicatorColumns(
        withoutTimes,
        candles.map((c) => c.time),
      ),
    ).toEqual(plain);
  });

  it('keeps points given at their own times, a value that is not finite included', () => {
    const answer: IndicatorColumns = {
      bars: 2,
      check: 0,
      times: [100, 200],
      results: [
        {
          id: 'z',
          kind: 'ZIGZAG',
          pane: 'main',
          series: [
            {
              label: 'Z',
              color: '#111111',
              style: 'line',
              line_width: 2,
              times: [100, 150, 150],
              values: [1.5, null, -2],
              palette: ['#abcdefbb'],
              colors: [-1, 0, -1],
            },
            { label: 'Y', color: '#222222', style: 'dots', line_width: 1, from: 1, values: [], palette: [], colors: [] },
          ],
        },
      ],
    };
    expect(decodeIndicatorColumns(answer)[0].series.map((s) => s.data)).toEqual([
      [
        { time: 100, value: 1.5 },
        { time: 150, value: null, color: '#abcdefbb' },
        { time: 150, value: -2 },
      ],
      [],
    ]);
  });

  it('answers no results for an answer it does not know', () => {
    expect([indicatorResultsOf(null), indicatorResultsOf('x'), indicatorResultsOf({ results: 3 })]).toEqual([[], [], []]);
  });
});

describe('barFingerprint', () => {
  it('is the back end fingerprint of the bars', () => {
    // The same two bars and value as the back end's test of its fingerprint.
    const two = [
      { time: 1_700_000_000, date_ms: 0, open: 10.5, high: 11.25, low: 9.75, close: 11, volume: 12345, turnover: 0.5 },
      { time: 1_700_086_400, date_ms: 0, open: 11, high: 12, low: -0, close: 11.5, volume: 0, turnover: 1e12 },
    ];
    expect(barFingerprint(two)).toBe(3_562_848_333);
    expect(barFingerprint([])).toBe(2_166_136_261);
    expect(barFingerprint(candles)).toBe(columns.check);
    expect(barFingerprint(candles.slice(1))).not.toBe(columns.check);
  });
});
