import type { UpdaterApi } from '../updater/useUpdater';

export function UpdateNotice({ updater }: { updater: UpdaterApi }) {
  const { state } = updater;
  if (state.status !== 'ready' || state.dismissed) return null;
  return (
    <div className="update-notice" role="status">
      <span>
        新版本 <b className="version-tag">v{state.version}</b> 已就绪，下次重启自动生效
      </span>
      <button type="button" className="btn btn-primary btn-small" onClick={updater.relaunchNow}>
        立即重启
      </button>
      <button type="button" className="icon-button" title="稍后重启" onClick={updater.dismiss}>
        ✕
      </button>
    </div>
  );
}
