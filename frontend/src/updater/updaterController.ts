// The page side of self-update: check, download and install with progress, then restart.

import { APP_VERSION } from '../constants';
import type { UpdateInfo } from '../bridge/commands';

export type UpdateStatus = 'idle' | 'checking' | 'up_to_date' | 'downloading' | 'ready' | 'error';

export interface UpdaterState {
  status: UpdateStatus;
  currentVersion: string;
  version: string | null;
  progress: number | null;
  errorText: string | null;
  dismissed: boolean;
}

export interface UpdaterHost {
  isDesktop: boolean;
  check(): Promise<UpdateInfo | null>;
  downloadAndInstall(): Promise<unknown>;
  restart(): Promise<unknown>;
  // Subscribes to the "updater-download" progress events; answers the unsubscribe.
  onProgress(handler: (payload: unknown) => void): () => void;
}

export const PREVIEW_UPDATE_TEXT = '当前为浏览器预览模式，仅桌面端支持检查更新';
export const CHECK_FAILED_TEXT = '检查更新失败，请检查网络后重试';

const BUSY: ReadonlySet<UpdateStatus> = new Set(['checking', 'downloading', 'ready']);

function failureText(err: unknown): string {
  const text = typeof err === 'string' ? err : err instanceof Error ? err.message : '';
  return text.trim() ? text : CHECK_FAILED_TEXT;
}

const count = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : 0);

export class UpdaterController {
  private state: UpdaterState = {
    status: 'idle',
    currentVersion: APP_VERSION,
    version: null,
    progress: null,
    errorText: null,
    dismissed: false,
  };
  private listeners = new Set<() => void>();

  constructor(private host: UpdaterHost) {}

  getState = (): UpdaterState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private set(patch: Partial<UpdaterState>) {
    this.state = { ...this.state, ...patch };
    for (const l of [...this.listeners]) l();
  }

  dismiss = () => this.set({ dismissed: true });

  relaunchNow = () => {
    this.host.restart().catch(() => {});
  };

  checkNow = () => this.check(true);

  async check(manual: boolean): Promise<void> {
    if (!this.host.isDesktop) {
      if (manual) this.set({ status: 'error', errorText: PREVIEW_UPDATE_TEXT });
      return;
    }
    if (BUSY.has(this.state.status)) return;
    this.set({ status: 'checking', errorText: null });
    try {
      const info = await this.host.check();
      if (info && typeof info.currentVersion === 'string' && info.currentVersion) {
        this.set({ currentVersion: info.currentVersion });
      }
      if (!info || typeof info.version !== 'string' || !info.version) {
        this.set({ status: manual ? 'up_to_date' : 'idle' });
        return;
      }
      this.set({ status: 'downloading', version: info.version, progress: 0, dismissed: false });
      await this.download();
      this.set({ status: 'ready', progress: 100 });
    } catch (err) {
      if (manual) this.set({ status: 'error', errorText: failureText(err) });
      else this.set({ status: 'idle', progress: null });
    }
  }

  private async download(): Promise<void> {
    let total = 0;
    let received = 0;
    const off = this.host.onProgress((payload) => {
      const p = payload as { event?: unknown; data?: { contentLength?: unknown; chunkLength?: unknown } } | null;
      if (!p || typeof p !== 'object') return;
      if (p.event === 'Started') {
        total = count(p.data?.contentLength);
      } else if (p.event === 'Progress') {
        received += count(p.data?.chunkLength);
        if (total > 0) this.set({ progress: Math.min(100, Math.round((received / total) * 100)) });
      } else if (p.event === 'Finished') {
        this.set({ progress: 100 });
      }
    });
    try {
      await this.host.downloadAndInstall();
    } finally {
      off();
    }
    // A package shorter than announced is never reported as ready.
    if (total > 0 && received > 0 && received < total) {
      throw `更新包下载不完整（${received} / ${total} 字节），请重试`;
    }
  }
}
