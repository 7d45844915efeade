// The page's own settings live in its local storage, which the browser keys by origin; in
// browser mode the port, and so the origin, may change between starts. The host keeps a
// copy in the data folder: at start-up the copy fills the local storage (or, the first
// time, takes what the local storage holds), and every later write of one of these keys
// goes to the host as well.

import { LOCAL_STORAGE_KEYS } from '../constants';

export interface PageSettingsHost {
  load(): Promise<Record<string, string>>;
  save(key: string, value: string | null): Promise<unknown>;
}

const MIRRORED: ReadonlySet<string> = new Set(Object.values(LOCAL_STORAGE_KEYS));

// False when the host keeps no copy (then there is nothing to mirror to).
export async function restorePageSettings(host: PageSettingsHost, storage: Storage): Promise<boolean> {
  let kept: Record<string, string>;
  try {
    kept = await host.load();
  } catch {
    return false; // no host copy: the local storage stays as it is
  }
  for (const key of MIRRORED) {
    const saved = Object.prototype.hasOwnProperty.call(kept, key) ? kept[key] : undefined;
    const local = storage.getItem(key);
    if (typeof saved === 'string') {
      if (local !== saved) storage.setItem(key, saved);
    } else if (local !== null) {
      void host.save(key, local).catch(() => undefined);
    }
  }
  return true;
}

// Sends every later write, removal or clearing of a mirrored key of `storage` to the host
// as well.
export function mirrorPageSettings(host: PageSettingsHost, storage: Storage): () => void {
  const proto = Object.getPrototypeOf(storage) as Storage;
  const setItem = proto.setItem;
  const removeItem = proto.removeItem;
  const clear = proto.clear;
  proto.setItem = function (this: Storage, key: string, value: string) {
    setItem.call(this, key, value);
    if (this === storage && MIRRORED.has(key)) void host.save(key, String(value)).catch(() => undefined);
  };
  proto.removeItem = function (this: Storage, key: string) {
    removeItem.call(this, key);
    if (this === storage && MIRRORED.has(key)) void host.save(key, null).catch(() => undefined);
  };
  proto.clear = function (this: Storage) {
    const held = this === storage ? [...MIRRORED].filter((k) => this.getItem(k) !== null) : [];
    clear.call(this);
    for (const key of held) void host.save(key, null).catch(() => undefined);
  };
  return () => {
    proto.setItem = setItem;
    proto.removeItem = removeItem;
    proto.clear = clear;
  };
}
