// A scriptable stand-in for the desktop host. In the page it is the window's script
// message handler (window.webkit.messageHandlers.quorvel.postMessage); every call is
// forwarded to this Node object, which logs the exact command name and arguments, answers
// from fixtures (or a test's handler, which may hold its answer back) and can push events
// through window.__quorvelDispatch as the real host does.
import { readFileSync } from 'node:fs';
import { makeCatalog, searchCatalog } from './fixtures/catalog.mjs';

const fixture = (name) => JSON.parse(readFileSync(new URL(`./fixtures/${name}`, import.meta.url), 'utf8'));

export function bars(count, base = 100, start = 1_700_006_400) {
  return Array.from({ length: count }, (_, i) => {
    const close = base + Math.sin(i / 3) * 5 + i * 0.1;
    const t = start + i * 86_400;
    return { time: t, date_ms: t * 1000, open: close - 1, high: close + 2, low: close - 2, close, volume: 1e6, turnover: 1e8 };
  });
}

// The page's table of commands, shared with the unit fake host and checked against the back end.
const contract = JSON.parse(readFileSync(new URL('../../src/bridge/contract.json', import.meta.url), 'utf8'));

// A saved key as get_config shows it, by the table's rules.
export function preview(key) {
  const chars = [...key.trim()];
  const { bullet, rules } = contract.apiKeyPreview;
  const rule = rules.find((r) => chars.length >= r.fromChars);
  if (!rule) return '';
  return chars.slice(0, rule.head).join('') + bullet.repeat(rule.bullets) + (rule.tail ? chars.slice(-rule.tail).join('') : '');
}

let generated;
const catalog = () => (generated ??= makeCatalog());

export class FakeHost {
  constructor() {
    this.calls = [];
    this.answered = [];
    this.settings = { apiKey: '', theme: 'light', colorScheme: 'intl', webhook: '', policy: 'auto' };
    this.handlers = new Map();
    for (const [cmd, entry] of Object.entries(contract.commands)) {
      if ('empty' in entry) this.handlers.set(cmd, () => structuredClone(entry.empty));
    }
    const list = () => [];
    for (const cmd of ['get_chart_events', 'poll_snapshots_now', 'compute_indicators', 'compute_drawing_analytics', 'transform_candles']) {
      this.handlers.set(cmd, list);
    }
    this.on('get_config', () => this.config());
    this.on('get_watchlist', () => fixture('watchlist.json'));
    this.on('get_provider_health', () => fixture('provider-health.json'));
    this.on('reset_provider_health', () =>
      fixture('provider-health.json')
        .filter((h) => !h.provider.includes(':'))
        .map((h) => ({ ...h, available: true, consecutive_failures: 0, cooldown_remaining_secs: 0, last_error: null })),
    );
    this.on('get_candles', (a) => ({
      thscode: a.thscode,
      timeframe: a.timeframe,
      adjust: a.adjust,
      source: 'tencent',
      live_merged: false,
      note: null,
      candles: bars(120),
    }));
    this.on('save_theme', (a) => void (this.settings.theme = a.theme === 'dark' ? 'dark' : 'light'));
    this.on('save_color_scheme', (a) => void (this.settings.colorScheme = a.colorScheme === 'cn' ? 'cn' : 'intl'));
    this.on('save_alert_webhook', (a) => {
      this.settings.webhook = a.webhookUrl.trim();
      return this.config();
    });
    this.on('save_api_key', (a) => {
      this.settings.apiKey = a.apiKey.trim();
      return this.config();
    });
    for (const cmd of ['upsert_drawing']) this.handlers.set(cmd, () => null);
    this.on('plugin:updater|check', () => null);
    this.on('search_tickers', (a) => searchCatalog(catalog(), a.query));
  }

  config() {
    const s = this.settings;
    return {
      has_api_key: s.apiKey !== '',
      api_key_preview: preview(s.apiKey),
      theme: s.theme,
      default_symbol: '300750.SZ',
      color_scheme: s.colorScheme,
      favorite_tools: ['rectangle', 'text_note', 'price_range', 'horizontal_line', 'fib_retracement', 'trend_line'],
      alert_webhook_url: s.webhook,
      data_source_policy: s.policy,
    };
  }

  // A handler returns the answer (or a promise of it); a thrown string is the error text.
  on(cmd, handler) {
    this.handlers.set(cmd, handler);
    return this;
  }

  callsOf(cmd) {
    return this.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
  }

  async answer(json) {
    const { cmd, args } = JSON.parse(json);
    this.calls.push({ cmd, args });
    const handler = this.handlers.get(cmd);
    if (!handler) return JSON.stringify({ ok: false, error: `Command ${cmd} not found` });
    let reply;
    try {
      const value = await handler(args);
      reply = { ok: true, value: value ?? null };
    } catch (err) {
      reply = { ok: false, error: typeof err === 'string' ? err : String(err?.message ?? err) };
    }
    this.answered.push(cmd);
    return JSON.stringify(reply);
  }

  // Installs the host into a page before its scripts run.
  async attach(page) {
    this.page = page;
    await page.exposeFunction('__fakeHostCall', (json) => this.answer(json));
    await page.addInitScript(() => {
      window.webkit = {
        messageHandlers: {
          quorvel: { postMessage: (msg) => window.__fakeHostCall(JSON.stringify(msg)).then((a) => JSON.parse(a)) },
        },
      };
    });
  }

  // Serves the page's WebSocket bridge instead (browser mode).
  attachWebSocket(serverState) {
    this.sockets = [];
    serverState.bridge = (ws) => {
      this.sockets.push(ws);
      return async (text) => {
        const { id, cmd, args } = JSON.parse(text);
        const reply = JSON.parse(await this.answer(JSON.stringify({ cmd, args })));
        ws.send(JSON.stringify({ id, ...reply }));
      };
    };
  }

  // Pushes an event the way the host does: as an argument of the dispatch call, or as a
  // frame on the bridge socket.
  emit(event, payload) {
    if (this.sockets) {
      for (const ws of this.sockets) ws.send(JSON.stringify({ event, payload }));
      return Promise.resolve();
    }
    return this.page.evaluate((m) => window.__quorvelDispatch(m), { event, payload });
  }

  dropSockets() {
    for (const ws of this.sockets ?? []) ws.drop();
    this.sockets = this.sockets && [];
  }
}
