// The page's side of the host transport: the desktop window's message handler, the
// loopback WebSocket in browser mode, or no host at all.
const pending = new Map();
const listeners = new Map();
let nextId = 1;
let socket = null;
let socketReady = null;

function deliver(message) {
  for (const handler of listeners.get(message.event) ?? []) handler(message.payload);
}
window.__quorvelDispatch = deliver;

function settle(answer, resolve, reject) {
  if (answer && answer.ok) resolve(answer.value);
  else reject(answer ? answer.error : 'no answer');
}

function connect() {
  socketReady = new Promise((ready) => {
    socket = new WebSocket(`ws://${location.host}/bridge`);
    socket.onopen = () => ready(socket);
    socket.onmessage = (e) => {
      const m = JSON.parse(e.data);
      if (m.event !== undefined) return deliver(m);
      const call = pending.get(m.id);
      if (!call) return;
      pending.delete(m.id);
      settle(m, call.resolve, call.reject);
    };
    socket.onclose = () => {
      for (const call of pending.values()) call.reject('与后端的连接已断开 (connection to the back end closed)');
      pending.clear();
      setTimeout(connect, 1000);
    };
  });
}

function transport() {
  if (window.webkit?.messageHandlers?.quorvel) return 'desktop';
  if (location.protocol === 'http:' && location.hostname === '127.0.0.1') return 'socket';
  return 'none';
}

async function invoke(cmd, args = {}) {
  switch (transport()) {
    case 'desktop': {
      const answer = await window.webkit.messageHandlers.quorvel.postMessage({ cmd, args });
      return new Promise((resolve, reject) => settle(answer, resolve, reject));
    }
    case 'socket': {
      const ws = await socketReady;
      return new Promise((resolve, reject) => {
        const id = nextId++;
        pending.set(id, { resolve, reject });
        ws.send(JSON.stringify({ id, cmd, args }));
      });
    }
    default:
      throw 'no host';
  }
}

function listen(event, handler) {
  if (!listeners.has(event)) listeners.set(event, new Set());
  listeners.get(event).add(handler);
  return () => listeners.get(event).delete(handler);
}

window.__quorvelBridge = { invoke, listen };
if (transport() === 'socket') connect();

const status = document.getElementById('status');
if (status) {
  status.textContent = { desktop: '已连接桌面窗口', socket: '已连接 (浏览器模式)', none: '未连接后端' }[transport()];
}
