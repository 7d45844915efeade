// Runs before the engine loads: scripts are untrusted code, so the worker loses every way
// to reach the network or start other workers. The worker file's own content-security
// policy (connect-src 'none', worker-src 'none') refuses the same at the browser level.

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
] as const;

export function lockDown(scope: Record<string, unknown> = globalThis as unknown as Record<string, unknown>): string[] {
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

lockDown();
