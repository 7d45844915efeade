// The page's link to its host: the desktop window's script message handler, the loopback
// WebSocket of browser mode, or nothing (browser preview). Every call carries a name and one
// argument object and settles once: resolved with the answer's value, or rejected with the
// error text (a string).

export type TransportKind = 'desktop' | 'websocket' | 'none';

export interface HostEvent {
  event: string;
  payload: unknown;
}

type Answer = { ok: true; value: unknown } | { ok: false; error: string };
type Handler = (payload: unknown) => void;

interface DesktopHandler {
  postMessage(message: { cmd: string; args: Record<string, unknown> }): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { quorvel?: DesktopHandler } };
    __quorvelDispatch?: (message: unknown) => void;
    __quorvelBridge?: { invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown> };
  }
}

export const NO_HOST_TEXT = '浏览器预览模式不支持此操作';
export const DISCONNECTED_TEXT = '与后端的连接已断开，请稍后重试';
export const BAD_ANSWER_TEXT = '后端返回了无法识别的应答';

export function detectTransport(win: Window = window): TransportKind {
  if (win.webkit?.messageHandlers?.quorvel) return 'desktop';
  if (win.location.protocol === 'http:' && win.location.hostname === '127.0.0.1') return 'websocket';
  return 'none';
}

function errorText(reason: unknown, fallback: string): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error && reason.message) return reason.message;
  return fallback;
}

function settle(answer: unknown): unknown {
  if (answer && typeof answer === 'object' && 'ok' in answer) {
    const a = answer as Answer;
    if (a.ok === true) return a.value ?? null;
    if (a.ok === false) throw typeof a.error === 'string' ? a.error : BAD_ANSWER_TEXT;
  }
  throw BAD_ANSWER_TEXT;
}

// ---- events ----

const listeners = new Map<string, Set<Handler>>();

export function listen(event: string, handler: Handler): () => void {
  let set = listeners.get(event);
  if (!set) listeners.set(event, (set = new Set()));
  set.add(handler);
  return () => {
    set.delete(handler);
  };
}

export function dispatchHostEvent(message: unknown): void {
  let msg = message;
  if (typeof msg === 'string') {
    try {
      msg = JSON.parse(msg);
    } catch {
      return;
    }
  }
  if (!msg || typeof msg !== 'object') return;
  const { event, payload } = msg as Partial<HostEvent>;
  if (typeof event !== 'string') return;
  for (const handler of [...(listeners.get(event) ?? [])]) {
    try {
      handler(payload ?? null);
    } catch (err) {
      console.error(`event handler for ${event} failed`, err);
    }
  }
}

// ---- transports ----

interface Transport {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
}

function desktopTransport(handler: DesktopHandler): Transport {
  return {
    async invoke(cmd, args) {
      let answer: unknown;
      try {
        answer = await handler.postMessage({ cmd, args });
      } catch (err) {
        throw errorText(err, BAD_ANSWER_TEXT);
      }
      return settle(answer);
    },
  };
}

interface Pending {
  resolve(value: unknown): void;
  reject(text: string): void;
}

export function webSocketTransport(url: string, makeSocket = (u: string) => new WebSocket(u)): Transport {
  let socket: WebSocket | null = null;
  let open = false;
  let nextId = 1;
  let retryDelay = 500;
  let reconnectTimer: ReturnType<typeof setTimeout> | null = null;
  const pending = new Map<number, Pending>();
  const outbox: string[] = [];

  const failAll = () => {
    outbox.length = 0;
    const waiting = [...pending.values()];
    pending.clear();
    for (const p of waiting) p.reject(DISCONNECTED_TEXT);
  };

  const connect = () => {
    reconnectTimer = null;
    const ws = makeSocket(url);
    socket = ws;
    ws.onopen = () => {
      open = true;
      retryDelay = 500;
      for (const frame of outbox.splice(0)) ws.send(frame);
    };
    ws.onmessage = (ev: MessageEvent) => {
      if (typeof ev.data !== 'string') return;
      let msg: unknown;
      try {
        msg = JSON.parse(ev.data);
      } catch {
        return;
      }
      if (!msg || typeof msg !== 'object') return;
      if ('event' in msg) {
        dispatchHostEvent(msg);
        return;
      }
      const id = (msg as { id?: unknown }).id;
      const p = typeof id === 'number' ? pending.get(id) : undefined;
      if (!p) return;
      pending.delete(id as number);
      try {
        p.resolve(settle(msg));
      } catch (text) {
        p.reject(text as string);
      }
    };
    ws.onclose = () => {
      if (socket !== ws) return;
      open = false;
      socket = null;
      failAll();
      reconnectTimer ??= setTimeout(connect, retryDelay);
      retryDelay = Math.min(retryDelay * 2, 5000);
    };
  };

  connect();
  return {
    invoke(cmd, args) {
      return new Promise((resolve, reject) => {
        const id = nextId++;
        pending.set(id, { resolve, reject });
        const frame = JSON.stringify({ id, cmd, args });
        if (!socket && !reconnectTimer) connect();
        if (open && socket) socket.send(frame);
        else outbox.push(frame);
      });
    },
  };
}

const noHost: Transport = {
  invoke: () => Promise.reject(NO_HOST_TEXT),
};

function makeTransport(kind: TransportKind): Transport {
  if (kind === 'desktop') return desktopTransport(window.webkit!.messageHandlers!.quorvel!);
  if (kind === 'websocket') return webSocketTransport(`ws://${window.location.host}/bridge`);
  return noHost;
}

export const transportKind: TransportKind = detectTransport();
const transport = makeTransport(transportKind);

export function invokeHost(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
  return transport.invoke(cmd, args);
}

window.__quorvelDispatch = dispatchHostEvent;
window.__quorvelBridge = { invoke: (cmd, args) => invokeHost(cmd, args ?? {}) };
