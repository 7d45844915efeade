// Runs before the engine loads: scripts are untrusted code, so the worker loses every way
// to reach the network, storage, other workers, timers and the page, and its one compiler
// is the code gate. The worker keeps its own line to the page, taken before it goes. The
// worker file's own content-security policy (connect-src 'none', worker-src 'none')
// refuses the network and workers at the browser level as well.

import { gatedFunction, type FunctionMaker } from './codeGate';

export const BLOCKED_GLOBALS = [
  'fetch',
  'XMLHttpRequest',
  'WebSocket',
  'WebSocketStream',
  'EventSource',
  'importScripts',
  'Worker',
  'SharedWorker',
  'BroadcastChannel',
  'WebTransport',
  'caches',
  'indexedDB',
  'IDBFactory',
  'navigator',
  'eval',
  'WebAssembly',
  'Atomics',
  'SharedArrayBuffer',
  'setTimeout',
  'setInterval',
  'clearTimeout',
  'clearInterval',
  'requestAnimationFrame',
  'cancelAnimationFrame',
  'queueMicrotask',
  'scheduler',
  'postMessage',
  'addEventListener',
  'removeEventListener',
  'dispatchEvent',
  'onmessage',
  'onmessageerror',
  'onerror',
  'onunhandledrejection',
  'close',
] as const;

type Scope = Record<string, unknown>;

export function lockDown(scope: Scope = globalThis as unknown as Scope): string[] {
  const open: string[] = [];
  for (const name of BLOCKED_GLOBALS) {
    // Copies on the prototypes go too, so none can be fetched back from there.
    for (let p = Object.getPrototypeOf(scope); p; p = Object.getPrototypeOf(p)) {
      if (!Object.prototype.hasOwnProperty.call(p, name)) continue;
      try {
        delete p[name];
      } catch {
        /* checked below */
      }
      if (Object.prototype.hasOwnProperty.call(p, name)) {
        try {
          Object.defineProperty(p, name, { value: undefined, writable: false, configurable: false });
        } catch {
          /* checked below */
        }
      }
    }
    try {
      Object.defineProperty(scope, name, { value: undefined, writable: false, configurable: false, enumerable: false });
    } catch {
      try {
        delete scope[name];
      } catch {
        /* checked below */
      }
    }
    let reachable = scope[name] !== undefined;
    for (let p = Object.getPrototypeOf(scope); p && !reachable; p = Object.getPrototypeOf(p)) {
      const d = Object.getOwnPropertyDescriptor(p, name);
      reachable = !!d && (d.value !== undefined || !!d.get);
    }
    if (reachable) open.push(name);
  }
  return open;
}

// Every function constructor of the realm (plain, async, generator, async generator) leads
// to the gate, by name and through `constructor`; the gate compiles only engine output.
export function gateCompilers(scope: Scope = globalThis as unknown as Scope): void {
  const real = scope.Function as FunctionMaker;
  const gate = gatedFunction(real);
  (gate as unknown as { prototype: unknown }).prototype = (real as unknown as { prototype: unknown }).prototype;
  const kinds = [
    real.prototype,
    Object.getPrototypeOf(async function () {}),
    Object.getPrototypeOf(function* () {}),
    Object.getPrototypeOf(async function* () {}),
  ];
  for (const proto of kinds) Object.defineProperty(proto, 'constructor', { value: gate, writable: false, configurable: false });
  Object.defineProperty(scope, 'Function', { value: gate, writable: false, configurable: false, enumerable: false });
}

export interface WorkerPort {
  post(message: unknown): void;
  listen(handler: (data: unknown) => void): void;
}

// The worker's own line to the page, kept before the globals go.
function takePort(scope: Scope): WorkerPort {
  const target = scope as unknown as {
    postMessage(m: unknown): void;
    addEventListener(type: string, fn: (e: Event) => void): void;
  };
  const post = target.postMessage.bind(target);
  const add = target.addEventListener.bind(target);
  // A stray rejection stays in the worker; jobs report their own failures.
  add('unhandledrejection', (e: Event) => e.preventDefault());
  return {
    post,
    listen(handler) {
      add('message', (e: Event) => handler((e as MessageEvent).data));
    },
  };
}

const isWorkerScope =
  typeof (globalThis as unknown as Scope).postMessage === 'function' && typeof (globalThis as unknown as Scope).importScripts === 'function';

export const workerPort: WorkerPort | null = isWorkerScope ? takePort(globalThis as unknown as Scope) : null;
if (isWorkerScope) {
  gateCompilers();
  lockDown();
}
