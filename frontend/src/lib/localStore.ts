// JSON values in the page's local storage. Reading answers undefined when the key is
// absent, unreadable or not JSON; a failed write is ignored.

export type KeyValueStore = Pick<Storage, 'getItem' | 'setItem'>;

export function pageStorage(): KeyValueStore | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export function readJson(key: string, store: KeyValueStore | null = pageStorage()): unknown {
  try {
    const raw = store?.getItem(key);
    return raw == null ? undefined : (JSON.parse(raw) as unknown);
  } catch {
    return undefined;
  }
}

export function writeJson(key: string, value: unknown, store: KeyValueStore | null = pageStorage()): void {
  try {
    store?.setItem(key, JSON.stringify(value));
  } catch {
    /* ignored */
  }
}
