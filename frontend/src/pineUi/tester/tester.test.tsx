import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { appStore } from '../../store/appStore';
import { renderBox } from '../../testing/renderBox';
import type { PineOverlay } from '../../store/pineSlice';
import { emptyPineOutputs, type EquityPoint, type StrategyOrder, type StrategyReport } from '../../pine/pineTypes';
import { curveGeometry, hoveredIndex, samplePoints } from './equityCurve';
import StrategyTesterDrawer from './StrategyTesterDrawer';
import { CSV_HEADER, tradesCsv, tradesFileName } from './tradesCsv';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// A computer outside China: dates must still be China's. 2024-01-02 00:30 in China is
// 2024-01-01 16:30 UTC.
process.env.TZ = 'America/New_York';
const CHINA_JAN_2 = Date.UTC(2024, 0, 1, 16, 30) / 1000;

const order = (over: Partial<StrategyOrder>): StrategyOrder => ({
  id: 1,
  orderId: '多',
  side: 'buy',
  time: CHINA_JAN_2,
  price: 10,
  qty: 100,
  commission: 0.5,
  comment: '',
  ...over,
});
const point = (i: number, over: Partial<EquityPoint> = {}): EquityPoint => ({
  time: CHINA_JAN_2 + i * 86_400,
  equity: 100_000,
  returnPct: 0,
  drawdownPct: 0,
  buyHoldPct: 0,
  ...over,
});
const report = (over: Partial<StrategyReport> = {}): StrategyReport => ({
  initialCapital: 100_000,
  finalEquity: 101_234.5,
  netProfit: 1234.5,
  netProfitPct: 1.2345,
  buyHoldPct: -3.5,
  maxDrawdown: 56_780,
  maxDrawdownPct: 4.2,
  totalClosedTrades: 2,
  winningTrades: 2,
  losingTrades: 0,
  winRatePct: 100,
  profitFactor: 999,
  totalCommission: 2,
  openPositionSize: 0,
  openProfit: 0,
  sharpeRatio: 1.5,
  sortinoRatio: 2,
  avgWinningTrade: 617.25,
  avgLosingTrade: 0,
  avgBarsInTrade: 4,
  equityCurve: [point(0), point(1, { returnPct: 1.2 })],
  trades: [order({ id: 1 }), order({ id: 2, side: 'sell', time: CHINA_JAN_2 + 86_400 * 3, price: 12.345, pnl: 234.5, comment: '平多' })],
  ...over,
});
const overlay = (over: Partial<PineOverlay>): PineOverlay => ({
  id: 'ov_1',
  scriptId: null,
  name: '双均线策略',
  shortTitle: 'MA2',
  code: 'strategy("x")',
  visible: true,
  overlay: true,
  running: false,
  error: null,
  revision: 1,
  inputs: {},
  context: '',
  ...emptyPineOutputs(),
  strategy: report(),
  ...over,
});

describe('trades CSV', () => {
  it('writes the header, one line per order, quoted texts and empty PnL on entries', () => {
    const csv = tradesCsv([
      order({ orderId: 'a"b', comment: '说 "明"' }),
      order({ id: 2, side: 'sell', price: 12.34567, qty: 1.5, commission: 0.125, pnl: -3.456, orderId: 'x', comment: '' }),
    ]);
    expect(csv.split('\n')).toEqual([
      CSV_HEADER,
      '1,"a""b",buy,2024-01-02,10.0000,100.0000,0.50,,"说 ""明"""',
      '2,"x",sell,2024-01-02,12.3457,1.5000,0.13,-3.46,""',
    ]);
    expect(csv.endsWith('\n')).toBe(false);
  });

  it('never hands a spreadsheet a formula from a script', () => {
    const texts = ['=HYPERLINK("x")', '+1', '-2', '@SUM(A1)', '\tx', '\rx'];
    const lines = tradesCsv(texts.map((t, i) => order({ id: i + 1, orderId: t, comment: t })))
      .split('\n')
      .slice(1);
    expect(lines[0]).toBe(`1,"'=HYPERLINK(""x"")",buy,2024-01-02,10.0000,100.0000,0.50,,"'=HYPERLINK(""x"")"`);
    for (const [i, line] of lines.entries()) expect(line.split(',')[1]).toBe(`"'${texts[i].replace(/"/g, '""')}"`);
    expect(
      tradesCsv([order({ pnl: -5 })])
        .split('\n')[1]
        .split(',')[7],
    ).toBe('-5.00');
  });

  it.each([
    ['MA2', 'MA2_trades.csv'],
    ['../../etc/passwd', '_.._etc_passwd_trades.csv'],
    ['a:b*c?"<>|\u0001', 'a_b_c_______trades.csv'],
    ['  .. ', 'strategy_trades.csv'],
    ['双均线'.repeat(40), `${'双均线'.repeat(40).slice(0, 80)}_trades.csv`],
  ])('names the file after %j', (title, name) => {
    expect(tradesFileName(title)).toBe(name);
  });
});

describe('equity curve', () => {
  it('samples long curves down to about 600 points, keeping the last', () => {
    const points = Array.from({ length: 1500 }, (_, i) => point(i));
    const s = samplePoints(points);
    expect(s).toHaveLength(751);
    expect([s[0], s[749], s[750]]).toEqual([points[0], points[1498], points[1499]]);
    expect(samplePoints(points.slice(0, 600))).toHaveLength(600);
  });

  it('pads the range, colours by the last return and lifts the deepest drawdown 28 units', () => {
    const g = curveGeometry([point(0), point(1, { returnPct: -1, buyHoldPct: 1, drawdownPct: 3 }), point(2, { returnPct: 0.5, drawdownPct: 1.5 })])!;
    expect([g.low, g.high]).toEqual([-3, 3]);
    expect(g.up).toBe(true);
    expect(g.y(3)).toBeCloseTo(6);
    expect(g.y(-3)).toBeCloseTo(122);
    expect(g.strategy).toBe('M0.0 64.0 L450.0 83.3 L900.0 54.3');
    expect(g.drawdown).toBe('M0.0 128.0 L0.0 128.0 L450.0 100.0 L900.0 114.0 L900.0 128.0 Z');
    expect(curveGeometry([point(0)])).toBeNull();
    expect(curveGeometry([point(0), point(1)])!.drawdown).toBeNull();
    expect([hoveredIndex(-5, 300, 3), hoveredIndex(160, 300, 3), hoveredIndex(900, 300, 3)]).toEqual([0, 1, 2]);
  });
});

describe('strategy tester', () => {
  const at = renderBox();
  const initial = appStore.getState();
  afterEach(() => {
    appStore.setState(initial, true);
    vi.restoreAllMocks();
  });
  const show = (mountedScripts: PineOverlay[]) => {
    act(() => appStore.setState({ mountedScripts, showStrategyTester: true }));
    act(() => at.root.render(<StrategyTesterDrawer />));
  };
  const text = (sel: string) => [...at.box.querySelectorAll(sel)].map((e) => e.textContent);
  const click = (label: string | RegExp) =>
    act(() =>
      [...at.box.querySelectorAll('button')].find((b) => (typeof label === 'string' ? b.textContent === label : label.test(b.textContent ?? '')))!.click(),
    );

  it('shows the headline figures, with 999.00 for gains without losses', () => {
    show([overlay({})]);
    expect(text('.tester-figure-value')).toEqual(['+1.23%(1234.50)', '-3.50%', '-4.20%(5.68万)', '2 笔 · 100.0%', '999.00/ 2.00', '10.12万(0股)']);
    const [net, hold] = at.box.querySelectorAll<HTMLElement>('.tester-figure-value');
    expect([net.style.color, hold.style.color]).toEqual(['rgb(8, 153, 129)', 'rgb(242, 54, 69)']);
    act(() =>
      appStore.setState({ mountedScripts: [overlay({ strategy: report({ totalClosedTrades: 0, winningTrades: 0, winRatePct: 0, profitFactor: 0 }) })] }),
    );
    expect(text('.tester-figure-value').slice(3, 5)).toEqual(['0 笔 · 0.0%', '0.00/ 2.00']);
  });

  it('lists orders newest first with China dates, entries without P/L', () => {
    show([overlay({})]);
    click(/^交易清单 \(2\)$/);
    const rows = [...at.box.querySelectorAll('[data-testid="tester-trades"] tbody tr')].map((r) => [...r.querySelectorAll('td')].map((c) => c.textContent));
    expect(rows).toEqual([
      ['2', '卖出', '2024-01-05', '12.35', '100', '0.50', '+234.50', '平多'],
      ['1', '买入', '2024-01-02', '10.00', '100', '0.50', '--', '多'],
    ]);
  });

  it('summarises with the average loss in red and opens the properties of the shown strategy', () => {
    show([overlay({ strategy: report({ avgLosingTrade: -150, slippage: 2 }) })]);
    click('性能汇总');
    const cards = [...at.box.querySelectorAll('.tester-card')].map((c) => c.textContent);
    expect(cards).toContain('平均盈利 / 平均亏损+617.25 / -150.00');
    expect(cards).toContain('滑点 / 加仓上限2 跳 / 1 次');
    expect(cards).toContain('初始资金¥100,000');
    const loss = [...at.box.querySelectorAll<HTMLElement>('.tester-card span')].find((s) => s.textContent === '-150.00')!;
    expect(loss.style.color).toBe('rgb(242, 54, 69)');
    act(() => at.box.querySelector<HTMLButtonElement>('button[title="策略参数与回测属性设置"]')!.click());
    expect(appStore.getState().editingPineOverlayId).toBe('ov_1');
  });

  it('switches between two strategies and falls back to the first when one goes', () => {
    show([overlay({}), overlay({ id: 'ov_2', shortTitle: '', name: 'RSI 策略', strategy: report({ trades: [] }) })]);
    const select = at.box.querySelector('select')!;
    expect([...select.options].map((o) => o.textContent)).toEqual(['MA2', 'RSI 策略']);
    act(() => {
      select.value = 'ov_2';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(text('[role="tab"]')[2]).toBe('交易清单 (0)');
    act(() => appStore.setState({ mountedScripts: [overlay({})] }));
    expect(text('[role="tab"]')[2]).toBe('交易清单 (2)');
  });

  it('tells a failed strategy from no strategy, and shows the warnings of a run without orders', () => {
    show([overlay({ strategy: null, error: 'Syntax error at 3:1', code: 'STRATEGY ("x")' })]);
    expect(text('.tester-empty div')).toEqual(['策略「双均线策略」执行失败', 'Syntax error at 3:1']);
    act(() => appStore.setState({ mountedScripts: [overlay({ strategy: null, code: 'indicator("x")', error: 'e' })] }));
    expect(text('.tester-empty')).toEqual(['当前图表未挂载 Pine 策略（strategy(...)），请在 Pine 编辑器中运行策略脚本']);
    expect(text('.tester-empty code')).toEqual(['strategy(...)']);
    const warnings = ['a', 'b', 'c', 'd'];
    act(() => appStore.setState({ mountedScripts: [overlay({ warnings, strategy: report({ trades: [] }) })] }));
    expect(text('[role="status"]')).toEqual(['回测无成交记录，检测到未兼容函数或警告：a；b；c']);
  });

  it('drags its height within 180 to 560 px', () => {
    show([overlay({})]);
    const panel = at.box.querySelector<HTMLElement>('[data-testid="strategy-tester"]')!;
    const handle = at.box.querySelector<HTMLElement>('[title="拖拽调整策略测试器高度"]')!;
    const drag = (type: string, clientY: number) => act(() => void handle.dispatchEvent(new MouseEvent(type, { bubbles: true, clientY })));
    expect(panel.style.height).toBe('260px');
    drag('pointerdown', 500);
    drag('pointermove', 400);
    expect(panel.style.height).toBe('360px');
    drag('pointermove', 0);
    expect(panel.style.height).toBe('560px');
    drag('pointermove', 900);
    expect(panel.style.height).toBe('180px');
    drag('pointerup', 900);
    drag('pointermove', 0);
    expect(panel.style.height).toBe('180px');
  });

  it('exports the orders as CSV with a byte-order mark under the strategy name', async () => {
    const blobs: Blob[] = [];
    URL.createObjectURL = (b: Blob) => (blobs.push(b), 'blob:test/1');
    URL.revokeObjectURL = () => {};
    const names: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      names.push(this.download);
    });
    show([overlay({ shortTitle: 'MA/2' })]);
    act(() => at.box.querySelector<HTMLButtonElement>('button[title="导出交易清单 CSV"]')!.click());
    expect(names).toEqual(['MA_2_trades.csv']);
    expect(blobs[0].type).toBe('text/csv;charset=utf-8;');
    const text = new TextDecoder('utf-8', { ignoreBOM: true }).decode(await blobs[0].arrayBuffer());
    expect(text.startsWith(`\uFEFF${CSV_HEADER}\n1,"多",buy,2024-01-02,`)).toBe(true);
  });
});
