// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { LOCAL_STORAGE_KEYS } from '../constants';
import { mirrorPageSettings, restorePageSettings, type PageSettingsHost } from './pageSettingsMirror';

function fakeHost(kept: Record<string, string> | null) {
  const saved: Array<[string, string | null]> = [];
  const host: PageSettingsHost = {
    load: () => (kept ? Promise.resolve({ ...kept }) : Promise.reject('plugin page_settings is not available')),
    save: (key, value) => {
      saved.push([key, value]);
      return Promise.resolve(null);
    },
  };
  return { host, saved };
}

describe('page settings mirror', () => {
  let undo: (() => void) | null = null;
  afterEach(() => {
    undo?.();
    undo = null;
    localStorage.clear();
    sessionStorage.clear();
  });

  it('fills a fresh origin from the host copy and hands local-only values up', async () => {
    localStorage.setItem(LOCAL_STORAGE_KEYS.rightPanelWidth, '360');
    localStorage.setItem(LOCAL_STORAGE_KEYS.watchlists, '{"old":1}');
    const { host, saved } = fakeHost({ [LOCAL_STORAGE_KEYS.watchlists]: '{"groups":[]}', other_key: 'x' });
    expect(await restorePageSettings(host, localStorage)).toBe(true);
    expect(localStorage.getItem(LOCAL_STORAGE_KEYS.watchlists)).toBe('{"groups":[]}');
    expect(localStorage.getItem('other_key')).toBeNull(); // only the page's own keys
    expect(saved).toEqual([[LOCAL_STORAGE_KEYS.rightPanelWidth, '360']]);
  });

  it('leaves the local storage alone without a host copy', async () => {
    localStorage.setItem(LOCAL_STORAGE_KEYS.pineDrawerWidth, '500');
    const { host, saved } = fakeHost(null);
    expect(await restorePageSettings(host, localStorage)).toBe(false);
    expect(localStorage.getItem(LOCAL_STORAGE_KEYS.pineDrawerWidth)).toBe('500');
    expect(saved).toEqual([]);
  });

  it('sends later writes and removals of the mirrored keys only', () => {
    const { host, saved } = fakeHost({});
    undo = mirrorPageSettings(host, localStorage);
    localStorage.setItem(LOCAL_STORAGE_KEYS.watchlistFlags, '{"600519.SH":"red"}');
    localStorage.setItem('unrelated', '1');
    sessionStorage.setItem(LOCAL_STORAGE_KEYS.watchlistFlags, 'session');
    localStorage.removeItem(LOCAL_STORAGE_KEYS.watchlistFlags);
    expect(saved).toEqual([
      [LOCAL_STORAGE_KEYS.watchlistFlags, '{"600519.SH":"red"}'],
      [LOCAL_STORAGE_KEYS.watchlistFlags, null],
    ]);
    expect(localStorage.getItem('unrelated')).toBe('1');

    // Clearing the page's storage clears the host's copy of what it held.
    saved.length = 0;
    localStorage.setItem(LOCAL_STORAGE_KEYS.rightPanelWidth, '300');
    localStorage.clear();
    expect(saved).toEqual([
      [LOCAL_STORAGE_KEYS.rightPanelWidth, '300'],
      [LOCAL_STORAGE_KEYS.rightPanelWidth, null],
    ]);
  });
});
