import { describe, expect, it, vi } from 'vitest';
import { DISCONNECTED_TEXT, detectTransport, dispatchHostEvent, listen, webSocketTransport } from './transport';

class FakeSocket {
  sent: string[] = [];
  onopen: (() => void) | null = null;
  onmessage: ((ev: { data: unknown }) => void) | null = null;
  onclose: (() => void) | null = null;
  send(frame: string) {
    this.sent.push(frame);
  }
  answer(msg: unknown) {
    this.onmessage?.({ data: JSON.stringify(msg) });
  }
}

function fakeWindow(protocol: string, hostname: string, handler?: object): Window {
  return { location: { protocol, hostname }, webkit: handler && { messageHandlers: { quorvel: handler } } } as unknown as Window;
}

describe('detectTransport', () => {
  it.each([
    ['app:', 'localhost', true, 'desktop'],
    ['http:', '127.0.0.1', true, 'desktop'],
    ['http:', '127.0.0.1', false, 'websocket'],
    ['https:', '127.0.0.1', false, 'none'],
    ['http:', 'localhost', false, 'none'],
    ['file:', '', false, 'none'],
  ])('%s//%s handler=%s -> %s', (protocol, host, withHandler, kind) => {
    expect(detectTransport(fakeWindow(protocol, host, withHandler ? { postMessage() {} } : undefined))).toBe(kind);
  });
});

describe('webSocketTransport', () => {
  function setup() {
    const sockets: FakeSocket[] = [];
    const t = webSocketTransport('ws://127.0.0.1:1/bridge', () => {
      const s = new FakeSocket();
      sockets.push(s);
      return s as unknown as WebSocket;
    });
    return { t, sockets };
  }

  it('queues calls until open and pairs answers by id in any order', async () => {
    const { t, sockets } = setup();
    const a = t.invoke('get_config', {});
    const b = t.invoke('get_drawings', { symbol: 'X' });
    expect(sockets[0].sent).toEqual([]);
    sockets[0].onopen!();
    const frames = sockets[0].sent.map((f) => JSON.parse(f));
    expect(frames).toEqual([
      { id: 1, cmd: 'get_config', args: {} },
      { id: 2, cmd: 'get_drawings', args: { symbol: 'X' } },
    ]);
    sockets[0].answer({ id: 2, ok: false, error: '数据库错误' });
    sockets[0].answer({ id: 1, ok: true, value: { theme: 'dark' } });
    await expect(a).resolves.toEqual({ theme: 'dark' });
    await expect(b).rejects.toBe('数据库错误');
  });

  it('rejects pending calls on close and reconnects without resending them', async () => {
    vi.useFakeTimers();
    try {
      const { t, sockets } = setup();
      sockets[0].onopen!();
      const call = t.invoke('get_candles', {});
      sockets[0].onclose!();
      await expect(call).rejects.toBe(DISCONNECTED_TEXT);
      vi.advanceTimersByTime(600);
      expect(sockets).toHaveLength(2);
      sockets[1].onopen!();
      expect(sockets[1].sent).toEqual([]);
    } finally {
      vi.useRealTimers();
    }
  });

  it('routes event frames to listeners', () => {
    const { sockets } = setup();
    const seen: unknown[] = [];
    const off = listen('alerts-triggered', (p) => seen.push(p));
    sockets[0].answer({ event: 'alerts-triggered', payload: { triggered: [] } });
    off();
    sockets[0].answer({ event: 'alerts-triggered', payload: 2 });
    expect(seen).toEqual([{ triggered: [] }]);
  });
});

describe('dispatchHostEvent', () => {
  it('accepts an object or JSON text and ignores malformed messages', () => {
    const seen: unknown[] = [];
    const off = listen('snapshots-updated', (p) => seen.push(p));
    dispatchHostEvent({ event: 'snapshots-updated', payload: 1 });
    dispatchHostEvent('{"event":"snapshots-updated","payload":2}');
    dispatchHostEvent('not json');
    dispatchHostEvent({ payload: 3 });
    dispatchHostEvent(null);
    off();
    expect(seen).toEqual([1, 2]);
  });
});
