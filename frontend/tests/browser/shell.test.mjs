import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { bars } from './fakeHost.mjs';
import { deferred, OUTPUT, until, withShell } from './harness.mjs';

const triggered = (i, name = `警报 ${i}`) => ({
  id: `toast_alt_${i}_1700000000000`,
  alert_id: `alt_${i}`,
  symbol: '600519.SH',
  name,
  message: `贵州茅台 最新价 1688.00 上穿 ${1600 + i}.00`,
  timestamp: 1_700_000_000_000 + i,
});

describe('shell', () => {
  it('renders, starts the store with the exact start-up commands and keeps the page title', async () => {
    await withShell({}, async ({ page, host }) => {
      assert.equal(await page.title(), 'Quorvel · 行情分析终端');
      await until('start-up loads', () => host.callsOf('get_layouts').length === 1);
      const names = host.calls.map((c) => c.cmd);
      for (const cmd of [
        'get_config',
        'get_watchlist',
        'set_chart_context',
        'get_candles',
        'poll_snapshots_now',
        'get_drawings',
        'get_pine_scripts',
        'get_alerts',
        'get_positions',
        'get_symbol_note',
        'get_layouts',
      ]) {
        assert.equal(names.filter((n) => n === cmd).length, 1, cmd);
      }
      assert.deepEqual(host.callsOf('get_candles'), [{ thscode: '300750.SZ', timeframe: '1d', adjust: 'forward', forceRefresh: false, format: 'columns' }]);
      assert.deepEqual(host.callsOf('poll_snapshots_now'), [{ extraCodes: null }]);
      await page.locator('[data-testid="chart"][data-bars="120"]').waitFor();
      assert.equal(await page.locator('[data-testid="mobile-tab-bar"]').count(), 0);
      // The same call the host answers, made from outside the page.
      const health = await page.evaluate(() => window.__quorvelBridge.invoke('get_provider_health', {}));
      assert.equal(health.length, 9);
      await page.screenshot({ path: join(OUTPUT, 'shell.png') });
    });
  });

  it('saves theme, colour scheme, webhook and API key, and shows them again after a reload', async () => {
    await withShell({}, async ({ page, host, store }) => {
      const openSettings = async () => {
        await store(() => window.__quorvelStore.getState().setShowSettingsModal(true));
        await page.getByTestId('settings-modal').waitFor();
      };
      await openSettings();
      const dialog = page.getByTestId('settings-modal');
      await dialog.getByRole('button', { name: '深色' }).click();
      await dialog.getByRole('button', { name: '红涨绿跌' }).click();
      await dialog.getByLabel('Webhook 地址').fill('  https://open.feishu.cn/open-apis/bot/v2/hook/abc  ');
      await dialog.getByRole('button', { name: '保存', exact: true }).click();
      await dialog.getByText('Webhook 地址已保存').waitFor();
      assert.deepEqual(host.callsOf('save_theme'), [{ theme: 'dark' }]);
      assert.deepEqual(host.callsOf('save_color_scheme'), [{ colorScheme: 'cn' }]);
      assert.deepEqual(host.callsOf('save_alert_webhook'), [{ webhookUrl: 'https://open.feishu.cn/open-apis/bot/v2/hook/abc' }]);
      assert.equal(await page.evaluate(() => document.documentElement.classList.contains('dark')), true);

      const saveButton = dialog.getByRole('button', { name: '保存并刷新行情' });
      await dialog.getByLabel('API Key').fill('   ');
      assert.equal(await saveButton.isDisabled(), true);
      await dialog.getByLabel('API Key').fill(' fy-secret-key-0123456789 ');
      await saveButton.click();
      await page.getByTestId('settings-modal').waitFor({ state: 'detached' });
      assert.deepEqual(host.callsOf('save_api_key'), [{ apiKey: 'fy-secret-key-0123456789' }]);
      await until('a forced candle reload', () => host.callsOf('get_candles').some((a) => a.forceRefresh === true));

      await page.reload();
      await page.getByTestId('app-shell').waitFor();
      await until('the stored dark theme', () => page.evaluate(() => document.documentElement.classList.contains('dark')));
      await openSettings();
      const again = page.getByTestId('settings-modal');
      assert.equal(await again.getByTestId('api-key-state').textContent(), '已保存: ••••6789');
      assert.equal(await again.getByLabel('API Key').inputValue(), '');
      assert.equal(await again.getByLabel('Webhook 地址').inputValue(), 'https://open.feishu.cn/open-apis/bot/v2/hook/abc');
      assert.equal(await again.getByRole('button', { name: '深色' }).getAttribute('aria-pressed'), 'true');
      assert.equal(await again.getByRole('button', { name: '红涨绿跌' }).getAttribute('aria-pressed'), 'true');
      assert.equal((await page.content()).includes('fy-secret-key'), false, 'the key itself is never in the page');
      await page.screenshot({ path: join(OUTPUT, 'settings-dark.png') });
    });
  });

  it('lists provider health and resets it', async () => {
    await withShell({}, async ({ page, host, store }) => {
      await store(() => window.__quorvelStore.getState().setShowSettingsModal(true));
      const rows = page.getByTestId('provider-health').locator('.health-row');
      await rows.nth(8).waitFor();
      assert.deepEqual(await rows.locator('.health-label').allTextContents(), [
        'TickFlow 历史',
        '腾讯行情',
        'Yahoo 全球',
        '同花顺扶摇',
        '新浪分钟线',
        'Binance 加密',
        'OKX 备源',
        '新浪国际',
        'Yahoo 全球 (US)',
      ]);
      const yahoo = page.locator('.health-row[data-provider="yahoo"]');
      assert.equal(await yahoo.locator('.health-right').textContent(), '熔断 42s');
      assert.equal(await yahoo.getAttribute('title'), 'Yahoo Finance 请求超时');
      assert.equal(await page.locator('.health-row[data-provider="tencent"] .health-right').textContent(), '64ms');
      assert.equal(await page.locator('.health-row[data-provider="fuyao"] .health-right').textContent(), '待命');
      await page.screenshot({ path: join(OUTPUT, 'settings.png') });

      await page.getByRole('button', { name: '重置熔断' }).click();
      await rows.nth(8).waitFor({ state: 'detached' });
      assert.deepEqual(host.callsOf('reset_provider_health'), [{ provider: null }]);
      assert.equal(await page.locator('.health-right', { hasText: '熔断' }).count(), 0);
    });
  });

  it('shows long scoped provider labels whole, wide and narrow', async () => {
    const scoped = (provider, last_latency_ms, extra = {}) => ({
      provider,
      available: true,
      consecutive_failures: 0,
      cooldown_remaining_secs: 0,
      last_latency_ms,
      last_error: null,
      ...extra,
    });
    const rows = [
      scoped('tickflow:search', 1234),
      scoped('tickflow:cn', 182),
      scoped('sina_cn_minute:cn', null, { available: false, consecutive_failures: 4, cooldown_remaining_secs: 180 }),
    ];
    for (const width of [1440, 390]) {
      await withShell({ width, height: 844, setup: (h) => h.on('get_provider_health', () => rows) }, async ({ page, store }) => {
        await store(() => window.__quorvelStore.getState().setShowSettingsModal(true));
        const health = page.getByTestId('provider-health');
        await health.locator('.health-row').nth(2).waitFor();
        assert.deepEqual(await health.locator('.health-label').allTextContents(), ['TickFlow 历史 (SEARCH)', 'TickFlow 历史 (CN)', '新浪分钟线 (CN)']);
        const cut = await health.locator('.health-label, .health-right').evaluateAll((els) =>
          els
            .filter((e) => {
              const right = e.getBoundingClientRect().right;
              const inside = (sel) => right <= e.closest(sel).getBoundingClientRect().right + 0.5;
              return e.scrollWidth > e.clientWidth + 1 || !inside('.health-row') || !inside('.health-grid') || !inside('[data-testid="settings-modal"]');
            })
            .map((e) => e.textContent),
        );
        assert.deepEqual(cut, [], `cut at ${width} px`);
        await page.screenshot({ path: join(OUTPUT, `settings-health-${width}.png`) });
      });
    }
  });

  it('shows triggered alerts as text toasts, at most six, newest first', async () => {
    await withShell({}, async ({ page, host }) => {
      const hostile = '<img src=x onerror="document.title=1">茅台';
      await host.emit('alerts-triggered', { triggered: [triggered(0, hostile)], alerts: [] });
      const toasts = page.getByTestId('alert-toast');
      await toasts.first().waitFor();
      assert.equal(await toasts.first().locator('.alert-toast-title').textContent(), `价格警报触发 · ${hostile} (600519)`);
      assert.equal(await page.locator('.alert-toasts img').count(), 0);

      await host.emit('alerts-triggered', { triggered: [1, 2, 3, 4, 5, 6, 7].map((i) => triggered(i)), alerts: [] });
      await until('six toasts', async () => (await toasts.count()) === 6);
      const titles = await toasts.locator('.alert-toast-title').allTextContents();
      assert.deepEqual(
        titles,
        [1, 2, 3, 4, 5, 6].map((i) => `价格警报触发 · 警报 ${i} (600519)`),
      );
      await page.screenshot({ path: join(OUTPUT, 'toasts.png') });
      await toasts.first().getByTitle('关闭').click();
      await until('a dismissed toast', async () => (await toasts.count()) === 5);
      assert.equal(await page.title(), 'Quorvel · 行情分析终端');
    });
  });

  it('paints the chart before the toolbars and panels mount, which take their places without moving it', async () => {
    for (const theme of ['light', 'dark']) {
      const gate = deferred();
      await withShell(
        {
          setup: (host) => {
            host.settings.theme = theme;
            host.on('get_candles', async (a) => {
              await gate.promise;
              return { ...a, source: 'tencent', live_merged: false, note: null, candles: bars(120) };
            });
          },
        },
        async ({ page }) => {
          const chartBox = () => page.getByTestId('chart-canvas').boundingBox();
          await page.getByTestId('chart-loading').waitFor();
          assert.equal(await page.getByTestId('top-toolbar').count(), 0);
          assert.equal(await page.getByTestId('right-panel').count(), 0);
          const waiting = await chartBox();
          await page.screenshot({ path: join(OUTPUT, `shell-first-chart-wait-${theme}.png`) });
          gate.resolve();
          await page.getByTestId('right-panel').waitFor();
          await page.getByTestId('bottom-bar').waitFor();
          await page.locator('[data-testid="chart"][data-bars="120"]').waitFor();
          assert.deepEqual(await chartBox(), waiting);
          await page.screenshot({ path: join(OUTPUT, `shell-first-chart-${theme}.png`) });
        },
      );
    }
  });

  it('rapid symbol switches with delayed answers show only the last symbol', async () => {
    const gates = new Map();
    await withShell(
      {
        setup: (host) =>
          host.on('get_candles', async (a) => {
            if (a.thscode !== '300750.SZ') {
              const gate = deferred();
              gates.set(a.thscode, gate);
              await gate.promise;
            }
            return { ...a, source: 'tencent', live_merged: false, note: null, candles: bars(a.thscode === '00700.HK' ? 30 : 60) };
          }),
      },
      async ({ page, host, store }) => {
        await page.locator('[data-testid="chart"][data-bars="60"]').waitFor();
        await store(() => {
          const s = window.__quorvelStore.getState();
          for (const [thscode, name] of [
            ['600519.SH', '贵州茅台'],
            ['000001.SZ', '平安银行'],
            ['00700.HK', '腾讯控股'],
          ]) {
            void s.setSymbol({ thscode, ticker: thscode.split('.')[0], name, exchange: 'X', asset_type: 'stock', currency: 'CNY' });
          }
        });
        await until('three candle requests', () => gates.size === 3);
        gates.get('00700.HK').resolve();
        await page.locator('[data-testid="chart"][data-context="00700.HK|1d|forward"][data-bars="30"][data-loading="false"]').waitFor();
        gates.get('000001.SZ').resolve();
        gates.get('600519.SH').resolve();
        const answered = () => host.answered.filter((c) => c === 'get_candles').length;
        await until('the older answers', () => answered() === 4);
        // A round trip answered after them: by its end the page has seen the older answers.
        await page.evaluate(() => window.__quorvelBridge.invoke('get_config', {}));
        assert.equal(await page.getByTestId('chart').getAttribute('data-context'), '00700.HK|1d|forward');
        assert.equal(await page.getByTestId('chart').getAttribute('data-bars'), '30');
        assert.deepEqual(host.callsOf('set_chart_context').at(-1), { thscode: '00700.HK', timeframe: '1d', adjust: 'forward' });
      },
    );
  });

  it('31 drawing edits leave 30 undo steps; a copied drawing pastes once per key press', async () => {
    await withShell({}, async ({ page, host, store }) => {
      await store(() => {
        const s = window.__quorvelStore.getState();
        for (let i = 0; i < 31; i++) s.addDrawing('trend_line', [{ time: 1_700_006_400 + i * 86_400, price: 100 + i }]);
      });
      assert.equal(host.callsOf('upsert_drawing').length, 31);
      await page.locator('body').click({ position: { x: 700, y: 400 } });
      for (let i = 0; i < 31; i++) await page.keyboard.press('Control+z');
      await until('thirty undo writes', () => host.callsOf('replace_drawings').length === 30);
      assert.equal(await store(() => window.__quorvelStore.getState().drawings.length), 1);
      assert.deepEqual(
        host.callsOf('replace_drawings').map((a) => a.drawings.length),
        Array.from({ length: 30 }, (_, i) => 30 - i),
      );
      assert.ok(host.callsOf('replace_drawings').every((a) => a.symbol === '300750.SZ'));

      await store(() => {
        const s = window.__quorvelStore.getState();
        s.setSelectedDrawingId(s.drawings[0].id);
      });
      await page.keyboard.press('Control+c');
      await page.keyboard.press('Control+v');
      await page.getByText('已粘贴画线').waitFor();
      assert.equal(await store(() => window.__quorvelStore.getState().drawings.length), 2);
      assert.equal(host.callsOf('upsert_drawing').length, 32);
    });
  });

  it('the split layout gives way to one chart and the tab bar at 767 px, and returns at 768 px', async () => {
    await withShell({ width: 768, height: 800 }, async ({ page, store }) => {
      await store(() => window.__quorvelStore.getState().setSplitLayout('4'));
      const area = page.locator('.chart-area');
      await page.locator('.chart-area[data-layout="4"]').waitFor();
      assert.equal(await page.locator('.pane-cell').count(), 4);
      assert.equal(await page.locator('.pane-cell[data-pane="1"]').getAttribute('data-symbol'), '600519.SH');
      assert.equal(await page.getByTestId('mobile-tab-bar').count(), 0);

      await page.setViewportSize({ width: 767, height: 800 });
      await page.locator('.chart-area[data-layout="1"]').waitFor();
      assert.equal(await page.getByTestId('app-shell').getAttribute('data-layout'), 'narrow');
      await page.getByTestId('mobile-tab-bar').waitFor();
      assert.equal(await page.locator('.pane-cell').count(), 0);
      await page.screenshot({ path: join(OUTPUT, 'narrow.png') });

      await page.setViewportSize({ width: 768, height: 800 });
      await page.locator('.chart-area[data-layout="4"]').waitFor();
      assert.equal(await area.count(), 1);
      assert.equal(await page.getByTestId('mobile-tab-bar').count(), 0);

      // Choosing another pane switches the chart to its instrument.
      await page.locator('.pane-cell[data-pane="2"]').click();
      await page.locator('.pane-cell.pane-active[data-pane="2"] [data-testid="chart"][data-context="000001.SZ|1d|forward"]').waitFor();
    });
  });

  it('a manual update check shows download progress, then a clear error for a bad package', async () => {
    await withShell(
      {
        setup: (host) => {
          host.on('plugin:updater|check', () => ({ version: '0.3.0', currentVersion: '0.2.0' }));
          host.on('plugin:updater|download_and_install', async () => {
            host.downloads = (host.downloads ?? 0) + 1;
            await host.emit('updater-download', { event: 'Started', data: { contentLength: 200 } });
            await host.emit('updater-download', { event: 'Progress', data: { chunkLength: 200 } });
            await host.emit('updater-download', { event: 'Finished' });
            return null;
          });
        },
      },
      async ({ page, host, store }) => {
        await store(() => window.__quorvelStore.getState().setShowSettingsModal(true));
        await page.getByRole('button', { name: '检查更新' }).click();
        await page.getByTestId('update-status').getByText('新版本 v0.3.0 已下载就绪，重启即可生效').waitFor();
        await page.getByTestId('settings-modal').getByTitle('关闭').click();
        await page.locator('.update-notice').getByText('已就绪，下次重启自动生效').waitFor();
        await page.locator('.update-notice').getByRole('button', { name: '立即重启' }).click();
        await until('the restart request', () => host.callsOf('plugin:process|restart').length === 1);
        assert.equal(host.downloads, 1);
      },
    );

    await withShell(
      {
        setup: (host) => {
          host.on('plugin:updater|check', () => ({ version: '0.3.0' }));
          host.on('plugin:updater|download_and_install', () => {
            throw '更新包签名校验失败';
          });
        },
      },
      async ({ page, store }) => {
        await store(() => window.__quorvelStore.getState().setShowSettingsModal(true));
        await page.getByRole('button', { name: '检查更新' }).click();
        await page.getByTestId('update-status').getByText('更新包签名校验失败').waitFor();
        assert.equal(await page.locator('.update-notice').count(), 0);
      },
    );
  });

  it('in browser mode talks to the host over the loopback WebSocket and reconnects', async () => {
    await withShell({ webSocket: true }, async ({ page, host }) => {
      await page.locator('[data-testid="chart"][data-bars="120"]').waitFor();
      assert.equal(await page.evaluate(() => !!window.webkit), false);
      await host.emit('alerts-triggered', { triggered: [triggered(1)], alerts: [] });
      await page.getByTestId('alert-toast').waitFor();
      const failing = await page.evaluate(() => window.__quorvelBridge.invoke('no_such_command', {}).catch((e) => e));
      assert.equal(failing, 'Command no_such_command not found');

      host.dropSockets();
      await until('a new connection', () => host.sockets.length === 1);
      const config = await page.evaluate(() => window.__quorvelBridge.invoke('get_config', {}));
      assert.equal(config.default_symbol, '300750.SZ');
    });
  });
});
