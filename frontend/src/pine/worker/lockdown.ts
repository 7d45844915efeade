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
    try {
      Object.defineProperty(scope, name, { value: undefined, writable: false, configurable: false, enumerable: false });
    } catch {
      try {
        delete scope[name];
      } catch {
        /* checked below */
      }
    }
    if (scope[name] !== undefined) open.push(name);
  }
  return open;
}

lockDown();
