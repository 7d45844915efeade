import { describe, expect, it } from 'vitest';
import { capNote, guardPineResult, LIMITS } from './resultGuard';

describe('result guard caps', () => {
  it('says how many plots and fills were left out at the cap', () => {
    const plot = (i: number) => ({ title: `p${i}`, color: '#2962ff', pane: 'sub', style: 'line', lineWidth: 1, lineStyle: 'solid', data: [] });
    const fill = (i: number) => ({ title: `f${i}`, plot1: 'a', plot2: 'b', color: '#000000', points: [] });
    const cases: [number, number, string[]][] = [
      [LIMITS.plots, 0, ['w']],
      [500, 0, [capNote('序列', 500, LIMITS.plots), 'w']],
      [300, 257, [capNote('序列', 300, LIMITS.plots), capNote('填充', 257, LIMITS.plots), 'w']],
    ];
    for (const [plots, fills, warnings] of cases) {
      const r = guardPineResult({
        plots: Array.from({ length: plots }, (_, i) => plot(i)),
        fills: Array.from({ length: fills }, (_, i) => fill(i)),
        warnings: ['w'],
      })!;
      expect(r.plots).toHaveLength(Math.min(plots, LIMITS.plots));
      expect(r.warnings).toEqual(warnings);
    }
    expect(capNote('序列', 500, 256)).toContain('已省略 244 条');
  });
});
