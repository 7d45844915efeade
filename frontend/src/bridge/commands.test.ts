import { describe, expect, it } from 'vitest';
import { defaultConfig } from '../constants';
import { FakeHost } from '../testing/fakeHost';
import type { IndicatorInstance } from '../types';
import { bridgeContract, createBridge, freshStoreAnswer, PREVIEW_FUNDAMENTALS_NOTE, type Bridge } from './commands';

const ctx = { thscode: '600519.SH', timeframe: '1d', adjust: 'forward' };
const ind = (id: string, visible: boolean): IndicatorInstance => ({
  id,
  kind: 'MA',
  name: 'MA',
  pane: 'main',
  visible,
  params: { p1: 5 },
});

// [how the page calls it, command name, argument object exactly as sent]
const SENT: [(b: Bridge) => Promise<unknown>, string, Record<string, unknown>][] = [
  [(b) => b.getConfig(), 'get_config', {}],
  [(b) => b.saveApiKey('k'), 'save_api_key', { apiKey: 'k' }],
  [(b) => b.saveAlertWebhook('u'), 'save_alert_webhook', { webhookUrl: 'u' }],
  [(b) => b.testAlertWebhook(null), 'test_alert_webhook', { webhookUrl: null }],
  [(b) => b.saveTheme('dark'), 'save_theme', { theme: 'dark' }],
  [(b) => b.saveColorScheme('cn'), 'save_color_scheme', { colorScheme: 'cn' }],
  [(b) => b.saveDataSourcePolicy('auto'), 'save_data_source_policy', { policy: 'auto' }],
  [(b) => b.getProviderHealth(), 'get_provider_health', {}],
  [(b) => b.resetProviderHealth(), 'reset_provider_health', { provider: null }],
  [(b) => b.saveFavoriteTools(['a']), 'save_favorite_tools', { tools: ['a'] }],
  [(b) => b.testFuyaoConnection('k'), 'test_fuyao_connection', { apiKey: 'k' }],
  [(b) => b.searchTickers('q'), 'search_tickers', { query: 'q' }],
  [(b) => b.getCandles(ctx), 'get_candles', { ...ctx, forceRefresh: false, format: 'columns' }],
  [(b) => b.getCandles(ctx, true), 'get_candles', { ...ctx, forceRefresh: true, format: 'columns' }],
  [(b) => b.loadMoreCandles(ctx, 5), 'load_more_candles', { ...ctx, beforeMs: 5 }],
  [(b) => b.pollSnapshotsNow(), 'poll_snapshots_now', { extraCodes: null }],
  [(b) => b.setChartContext(ctx), 'set_chart_context', ctx],
  [(b) => b.getChartEvents('X'), 'get_chart_events', { thscode: 'X' }],
  [(b) => b.getWatchlist(), 'get_watchlist', {}],
  [(b) => b.saveWatchlist([]), 'save_watchlist', { items: [] }],
  [(b) => b.getDrawings('X'), 'get_drawings', { symbol: 'X' }],
  [(b) => b.deleteDrawing('d'), 'delete_drawing', { id: 'd' }],
  [(b) => b.clearDrawings('X'), 'clear_drawings', { symbol: 'X' }],
  [(b) => b.replaceDrawings('X', []), 'replace_drawings', { symbol: 'X', drawings: [] }],
  [(b) => b.getPineScripts(), 'get_pine_scripts', {}],
  [(b) => b.deletePineScript('p'), 'delete_pine_script', { id: 'p' }],
  [(b) => b.getAlerts(), 'get_alerts', {}],
  [(b) => b.deleteAlert('a'), 'delete_alert', { id: 'a' }],
  [(b) => b.getSymbolNote('X'), 'get_symbol_note', { symbol: 'X' }],
  [(b) => b.getLayouts(), 'get_layouts', {}],
  [(b) => b.deleteLayout('l'), 'delete_layout', { id: 'l' }],
  [(b) => b.getPositions(), 'get_positions', {}],
  [(b) => b.deletePosition('X'), 'delete_position', { symbol: 'X' }],
  [
    (b) => b.computeIndicators(ctx, [ind('a', true), ind('b', false)], '#1', '#2'),
    'compute_indicators',
    { ...ctx, requests: [{ id: 'a', kind: 'MA', pane: 'main', params: { p1: 5 } }], upColor: '#1', downColor: '#2', cutoffIndex: null, format: 'columns' },
  ],
  [
    (b) => b.computeIndicatorsIfCached(ctx, [ind('a', true)], '#1', '#2', 4),
    'compute_indicators',
    {
      ...ctx,
      requests: [{ id: 'a', kind: 'MA', pane: 'main', params: { p1: 5 } }],
      upColor: '#1',
      downColor: '#2',
      cutoffIndex: 4,
      format: 'columns',
      cachedOnly: true,
      barTimes: false,
    },
  ],
  [
    (b) => b.computeDrawingAnalytics(ctx, [{ id: 'd', kind: 'frvp', t1: 1 }], 7),
    'compute_drawing_analytics',
    { ...ctx, requests: [{ id: 'd', kind: 'frvp', t1: 1 }], cutoffIndex: 7 },
  ],
  [(b) => b.transformCandles(ctx, 'heikin_ashi'), 'transform_candles', { ...ctx, style: 'heikin_ashi', cutoffIndex: null }],
  [(b) => b.getFundamentalOverview('X'), 'get_fundamental_overview', { thscode: 'X' }],
  [(b) => b.restartProcess(), 'plugin:process|restart', {}],
  [(b) => b.checkForUpdate(), 'plugin:updater|check', {}],
];

describe('bridge with a host', () => {
  it.each(SENT.map(([f, cmd, args], i) => [i, cmd, f, args] as const))('#%i %s sends its exact keys', async (_i, cmd, f, args) => {
    const host = new FakeHost();
    await f(host.bridge());
    expect(host.calls).toEqual([{ cmd, args }]);
  });

  it('passes the back end error text through unchanged and answers empty lists without a call', async () => {
    const host = new FakeHost({
      save_api_key: () => {
        throw '存储失败: disk full';
      },
    });
    const b = host.bridge();
    await expect(b.saveApiKey('x')).rejects.toBe('存储失败: disk full');
    await expect(b.computeIndicators(ctx, [ind('a', false)], '#1', '#2')).resolves.toEqual([]);
    await expect(b.computeDrawingAnalytics(ctx, [])).resolves.toEqual([]);
    expect(host.names()).toEqual(['save_api_key']);
  });
});

describe('bridge against the table of commands', () => {
  const table = { ...bridgeContract.commands, ...bridgeContract.plugins };

  it.each(SENT.map(([f], i) => [i, f] as const))('#%i sends a command of the table with only its keys', async (_i, f) => {
    const host = new FakeHost();
    await f(host.bridge());
    const [{ cmd, args }] = host.calls;
    expect(table[cmd], cmd).toBeDefined();
    for (const key of Object.keys(args)) expect(table[cmd].args, `${cmd} ${key}`).toContain(key);
  });

  it.each(Object.entries(bridgeContract.commands).filter(([, e]) => 'empty' in e))(
    'the preview and the fake host answer %s as a fresh store does',
    async (cmd, entry) => {
      expect(await new FakeHost().invoke(cmd, entry.sample)).toEqual(entry.empty);
      expect(freshStoreAnswer(cmd)).toEqual(entry.empty);
    },
  );
});

describe('bridge in the browser preview', () => {
  const preview = () => {
    const sent: string[] = [];
    const b = createBridge((cmd) => {
      sent.push(cmd);
      return Promise.reject('no host');
    }, false);
    return { sent, b };
  };

  it.each([
    ['get_config', (b: Bridge) => b.getConfig(), defaultConfig()],
    ['save_data_source_policy', (b: Bridge) => b.saveDataSourcePolicy('fuyao_first'), { ...defaultConfig(), data_source_policy: 'fuyao_first' }],
    ['get_provider_health', (b: Bridge) => b.getProviderHealth(), []],
    ['load_more_candles', (b: Bridge) => b.loadMoreCandles(ctx, 1), { ...ctx, candles: [], added_count: 0, has_more: false }],
    ['get_symbol_note', (b: Bridge) => b.getSymbolNote('X'), null],
    ['compute_indicators', (b: Bridge) => b.computeIndicators(ctx, [ind('a', true)], '#1', '#2'), []],
    [
      'get_fundamental_overview',
      (b: Bridge) => b.getFundamentalOverview('X'),
      expect.objectContaining({ thscode: 'X', note: PREVIEW_FUNDAMENTALS_NOTE, valuation: null }),
    ],
  ])('%s is answered by the page', async (_cmd, f, answer) => {
    const { sent, b } = preview();
    await expect(f(b)).resolves.toEqual(answer);
    expect(sent).toEqual([]);
  });

  it.each([
    ['save_api_key', (b: Bridge) => b.saveApiKey('k')],
    ['get_candles', (b: Bridge) => b.getCandles(ctx)],
    ['get_watchlist', (b: Bridge) => b.getWatchlist()],
    ['search_tickers', (b: Bridge) => b.searchTickers('q')],
    ['test_fuyao_connection', (b: Bridge) => b.testFuyaoConnection(null)],
  ])('%s is sent and rejects', async (cmd, f) => {
    const { sent, b } = preview();
    await expect(f(b)).rejects.toBe('no host');
    expect(sent).toEqual([cmd]);
  });
});
