import { describe, expect, it } from 'vitest';
import { defer } from '../testing/fakeHost';
import { CHECK_FAILED_TEXT, PREVIEW_UPDATE_TEXT, UpdaterController, type UpdaterHost } from './updaterController';

type Progress = (p: unknown) => void;

function host(over: Partial<UpdaterHost> & { events?: unknown[] } = {}) {
  let emit: Progress = () => {};
  const h: UpdaterHost = {
    isDesktop: true,
    check: async () => ({ version: '0.3.0', currentVersion: '0.2.1' }),
    downloadAndInstall: async () => {
      for (const e of over.events ?? []) emit(e);
    },
    restart: async () => null,
    onProgress: (handler) => {
      emit = handler;
      return () => {
        emit = () => {};
      };
    },
    ...over,
  };
  return h;
}

const started = (n: number | null) => ({ event: 'Started', data: { contentLength: n } });
const chunk = (n: number) => ({ event: 'Progress', data: { chunkLength: n } });
const finished = { event: 'Finished' };

describe('UpdaterController', () => {
  it('downloads with progress and ends ready', async () => {
    const seen: (number | null)[] = [];
    const c = new UpdaterController(host({ events: [started(400), chunk(100), chunk(150), chunk(150), finished] }));
    c.subscribe(() => seen.push(c.getState().progress));
    await c.checkNow();
    expect(c.getState()).toMatchObject({ status: 'ready', version: '0.3.0', currentVersion: '0.2.1', progress: 100 });
    expect(seen).toContain(25);
    expect(seen).toContain(63);
  });

  it('an unknown length moves progress only at the end', async () => {
    const seen: (number | null)[] = [];
    const c = new UpdaterController(host({ events: [started(null), chunk(100), finished] }));
    c.subscribe(() => seen.push(c.getState().progress));
    await c.check(false);
    expect(seen.filter((p) => p !== null && p > 0 && p < 100)).toEqual([]);
    expect(c.getState().status).toBe('ready');
  });

  // [failure, host override, text a manual check shows]
  it.each([
    ['unreachable endpoint', { check: () => Promise.reject('error sending request: connection refused') }, 'error sending request: connection refused'],
    ['bad signature', { downloadAndInstall: () => Promise.reject('signature verification failed') }, 'signature verification failed'],
    ['truncated download', { events: [started(1000), chunk(400), finished] }, '更新包下载不完整（400 / 1000 字节），请重试'],
    ['failure without text', { check: () => Promise.reject(new Error('')) }, CHECK_FAILED_TEXT],
  ])('%s: a manual check shows it, an automatic one stays silent', async (_n, over, text) => {
    const manual = new UpdaterController(host(over));
    await manual.checkNow();
    expect(manual.getState()).toMatchObject({ status: 'error', errorText: text });
    const auto = new UpdaterController(host(over));
    await auto.check(false);
    expect(auto.getState()).toMatchObject({ status: 'idle', errorText: null });
  });

  it.each([
    [true, 'up_to_date'],
    [false, 'idle'],
  ])('no update: manual=%s ends %s', async (manual, status) => {
    const c = new UpdaterController(host({ check: async () => null }));
    await c.check(manual);
    expect(c.getState().status).toBe(status);
  });

  it('ignores a second check while downloading, and refuses checks in the browser preview', async () => {
    const gate = defer();
    let checks = 0;
    const c = new UpdaterController(
      host({
        check: async () => {
          checks++;
          return { version: '0.3.0' };
        },
        downloadAndInstall: () => gate.promise,
      }),
    );
    const first = c.checkNow();
    await Promise.resolve();
    await c.checkNow();
    gate.resolve(null);
    await first;
    expect(checks).toBe(1);

    const preview = new UpdaterController(host({ isDesktop: false }));
    await preview.check(false);
    expect(preview.getState().status).toBe('idle');
    await preview.checkNow();
    expect(preview.getState()).toMatchObject({ status: 'error', errorText: PREVIEW_UPDATE_TEXT });
  });
});
