import { Activity, CircleCheck, CircleX, KeyRound, LoaderCircle, RefreshCw } from 'lucide-react';
import { useEffect, useState, type ReactNode } from 'react';
import { FUYAO_ADMIN_URL } from '../config/endpoints';
import { DialogFoot } from '../ui/DialogFoot';
import { ModalHead } from '../ui/ModalHead';
import { appStore, useAppStore } from '../store/appStore';
import { errorText } from '../store/storeKit';
import type { AppConfig, ConnectionTestResult, ProviderHealthStatus } from '../types';
import type { UpdaterApi } from '../updater/useUpdater';
import { HEALTH_COLORS, healthRightText, healthTone, healthTooltip, providerLabel } from './providerLabels';

export interface SettingsModalProps {
  updater: UpdaterApi;
  onClose(): void;
}

const failed = (err: unknown): ConnectionTestResult => ({ ok: false, message: errorText(err), latency_ms: 0 });

// The key's line in the dialog. A stored key the back end can no longer decrypt (its key
// file is lost or damaged) comes as no key with a preview saying so: enter it again.
export function apiKeyStatus(config: AppConfig): { text: string; warn: boolean } {
  if (config.has_api_key) return { text: `已保存: ${config.api_key_preview}`, warn: false };
  if (config.api_key_preview) return { text: config.api_key_preview, warn: true };
  return { text: '未配置（已启用 TickFlow + 腾讯免费实时行情）', warn: false };
}

function Section({ title, hint, aside, children }: { title: ReactNode; hint?: string; aside?: ReactNode; children: ReactNode }) {
  return (
    <section className="settings-section">
      <div className="settings-section-head">
        <div className="settings-section-title">{title}</div>
        {aside}
      </div>
      {hint && <div className="settings-hint">{hint}</div>}
      {children}
    </section>
  );
}

function ProviderHealthSection() {
  const bridge = appStore.deps.bridge;
  const [rows, setRows] = useState<ProviderHealthStatus[]>([]);
  const [loading, setLoading] = useState(false);
  const run = async (load: () => Promise<ProviderHealthStatus[]>) => {
    setLoading(true);
    try {
      setRows(await load());
    } catch {
      /* keep the rows shown */
    } finally {
      setLoading(false);
    }
  };
  useEffect(() => {
    void run(() => bridge.getProviderHealth());
  }, [bridge]);

  return (
    <Section
      title={
        <>
          <Activity size={14} /> 实时数据源健康状态
        </>
      }
      aside={
        <div className="settings-actions">
          <button type="button" className="btn btn-small" disabled={loading} onClick={() => void run(() => bridge.getProviderHealth())}>
            <RefreshCw size={12} className={loading ? 'spin' : undefined} /> 刷新
          </button>
          <button type="button" className="btn btn-small" disabled={loading} onClick={() => void run(() => bridge.resetProviderHealth())}>
            重置熔断
          </button>
        </div>
      }
    >
      {rows.length === 0 ? (
        <div className="settings-empty">暂无健康状态记录</div>
      ) : (
        <div className="health-grid" data-testid="provider-health">
          {rows.map((h) => {
            const tone = healthTone(h);
            return (
              <div key={h.provider} className="health-row" title={healthTooltip(h)} data-provider={h.provider}>
                <span className="health-dot" style={{ background: HEALTH_COLORS[tone] }} />
                <span className="health-label">{providerLabel(h.provider)}</span>
                <span className={`health-right${tone === 'down' ? ' down' : ''}`}>{healthRightText(h)}</span>
              </div>
            );
          })}
        </div>
      )}
    </Section>
  );
}

function ResultBox({ result }: { result: ConnectionTestResult }) {
  return (
    <div className={`result-box ${result.ok ? 'ok' : 'fail'}`} data-testid="connection-result">
      {result.ok ? <CircleCheck size={16} /> : <CircleX size={16} />}
      <div>
        <div className="result-message">{result.message}</div>
        {result.latency_ms > 0 && <div className="result-latency">响应耗时: {result.latency_ms} ms</div>}
      </div>
    </div>
  );
}

function Toggle<T extends string>({
  options,
  value,
  onChange,
}: {
  options: { value: T; label: string; color?: string }[];
  value: string;
  onChange(v: T): void;
}) {
  return (
    <div className="toggle-row">
      {options.map((o) => {
        const active = o.value === value;
        return (
          <button
            key={o.value}
            type="button"
            className={`btn toggle-button${active ? ' active' : ''}`}
            aria-pressed={active}
            style={active ? { background: o.color ?? '#2962ff', borderColor: o.color ?? '#2962ff' } : undefined}
            onClick={() => onChange(o.value)}
          >
            {o.label}
          </button>
        );
      })}
    </div>
  );
}

// The field follows the stored address (which may load after the dialog opened) until the
// user edits it.
export function WebhookSection({ initial }: { initial: string }) {
  const bridge = appStore.deps.bridge;
  const [draft, setUrl] = useState<string | null>(null);
  const url = draft ?? initial;
  const [busy, setBusy] = useState<'test' | 'save' | null>(null);
  const [result, setResult] = useState<ConnectionTestResult | null>(null);

  const test = async () => {
    setBusy('test');
    try {
      setResult(await bridge.testAlertWebhook(url.trim()));
    } catch (err) {
      setResult(failed(err));
    } finally {
      setBusy(null);
    }
  };
  const save = async () => {
    const text = url.trim();
    setBusy('save');
    try {
      const config = await bridge.saveAlertWebhook(text);
      appStore.setState({ config });
      setResult({ ok: true, message: text ? 'Webhook 地址已保存' : '已清除 Webhook 配置', latency_ms: 0 });
    } catch (err) {
      setResult(failed(err));
    } finally {
      setBusy(null);
    }
  };

  return (
    <Section title="警报 Webhook 外部推送（可选）" hint="自动识别钉钉 / 飞书 / 企业微信机器人或自定义 JSON Webhook，价格警报触发时同步推送">
      <div className="field-row">
        <input
          className="text-field"
          type="url"
          aria-label="Webhook 地址"
          placeholder="https://oapi.dingtalk.com/robot/send?access_token=..."
          value={url}
          onChange={(e) => setUrl(e.target.value)}
        />
        <button type="button" className="btn" disabled={busy !== null || url.trim() === ''} onClick={() => void test()}>
          测试
        </button>
        <button type="button" className="btn btn-primary" disabled={busy !== null} onClick={() => void save()}>
          保存
        </button>
      </div>
      {result && (
        <div className={`result-line ${result.ok ? 'ok' : 'fail'}`} data-testid="webhook-result">
          {result.message}
          {result.latency_ms > 0 ? ` (${result.latency_ms}ms)` : ''}
        </div>
      )}
    </Section>
  );
}

function UpdateSection({ updater }: { updater: UpdaterApi }) {
  const { state } = updater;
  const busy = state.status === 'checking' || state.status === 'downloading';
  const line = (() => {
    switch (state.status) {
      case 'checking':
        return '正在检查更新...';
      case 'up_to_date':
        return '当前已是最新版本';
      case 'downloading':
        return `正在下载新版本 v${state.version} (${state.progress ?? 0}%)...`;
      case 'ready':
        return `新版本 v${state.version} 已下载就绪，重启即可生效`;
      case 'error':
        return state.errorText || '检查更新失败';
      default:
        return '点击右侧按钮检查是否有可用更新';
    }
  })();
  return (
    <Section title="软件版本与更新" aside={<span className="version-badge">{state.currentVersion ? `v${state.currentVersion}` : '—'}</span>}>
      <div className="field-row">
        <div className={`update-line${state.status === 'error' ? ' fail' : ''}`} data-testid="update-status">
          {line}
        </div>
        {state.status === 'ready' ? (
          <button type="button" className="btn btn-primary" onClick={updater.relaunchNow}>
            立即重启
          </button>
        ) : (
          <button type="button" className="btn" disabled={busy} onClick={() => void updater.checkNow()}>
            {busy && <LoaderCircle size={12} className="spin" />}
            {state.status === 'downloading' ? '下载中' : '检查更新'}
          </button>
        )}
      </div>
    </Section>
  );
}

export default function SettingsModal({ updater, onClose }: SettingsModalProps) {
  const bridge = appStore.deps.bridge;
  const config = useAppStore((s) => s.config);
  const keyStatus = apiKeyStatus(config);
  const theme = useAppStore((s) => s.theme);
  const colorScheme = useAppStore((s) => s.colorScheme);
  const [key, setKey] = useState('');
  const [testing, setTesting] = useState(false);
  const [saving, setSaving] = useState(false);
  const [result, setResult] = useState<ConnectionTestResult | null>(null);
  const trimmedKey = key.trim();

  const testFuyao = async () => {
    setTesting(true);
    try {
      setResult(await bridge.testFuyaoConnection(trimmedKey || null));
    } catch (err) {
      setResult(failed(err));
    } finally {
      setTesting(false);
    }
  };
  const saveKey = async () => {
    setSaving(true);
    try {
      await appStore.getState().saveApiKeyAndReload(trimmedKey);
      onClose();
    } catch (err) {
      setResult(failed(err));
    } finally {
      setSaving(false);
    }
  };
  const setTheme = (t: string) => {
    appStore
      .getState()
      .setTheme(t)
      .catch((err) => setResult(failed(err)));
  };

  return (
    <div className="modal-backdrop" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div className="modal settings-modal" role="dialog" aria-modal="true" aria-label="数据源与终端设置" data-testid="settings-modal">
        <ModalHead onClose={onClose}>
          <KeyRound size={16} /> 数据源与终端设置
        </ModalHead>
        <div className="modal-body">
          <ProviderHealthSection />

          <Section
            title={
              <>
                同花顺扶摇 API Key (<code>X-api-key</code>，可选)
              </>
            }
            aside={
              <span className={`settings-aside${keyStatus.warn ? ' warn' : ''}`} data-testid="api-key-state">
                {keyStatus.text}
              </span>
            }
          >
            <input
              className="text-field"
              type="password"
              autoComplete="off"
              aria-label="API Key"
              placeholder={config.has_api_key ? '输入新的 API Key 以覆盖，留空可测试已保存的 Key' : `粘贴在扶摇管理后台 (${FUYAO_ADMIN_URL}) 获取的 API Key`}
              value={key}
              onChange={(e) => setKey(e.target.value)}
            />
            <div className="hint-box">
              <b>提示：可自行注册同花顺扶摇 API 填写，解锁完整数据</b>
              <div>
                在扶摇管理后台 ({FUYAO_ADMIN_URL}) 注册并创建 API Key，即可获取
                <b>A 股盘中实时行情、分钟级 K 线合成、财报与分红数据（E/D 徽标）</b>
                等数据。API Key 仅保存在本机 SQLite 中，直连官方接口。
              </div>
            </div>
          </Section>

          {result && <ResultBox result={result} />}

          <Section title="界面主题" hint="深色主题适合夜间盯盘，浅色主题适合明亮环境">
            <Toggle
              options={[
                { value: 'light', label: '浅色' },
                { value: 'dark', label: '深色' },
              ]}
              value={theme}
              onChange={setTheme}
            />
          </Section>

          <WebhookSection initial={config.alert_webhook_url} />

          <Section title="涨跌配色习惯" hint="A 股习惯红涨绿跌，国际市场习惯绿涨红跌">
            <Toggle
              options={[
                { value: 'intl', label: '绿涨红跌', color: '#089981' },
                { value: 'cn', label: '红涨绿跌', color: '#f23645' },
              ]}
              value={colorScheme}
              onChange={(v) => appStore.getState().setColorScheme(v)}
            />
          </Section>

          <UpdateSection updater={updater} />
        </div>
        <DialogFoot onCancel={onClose} confirm="保存并刷新行情" confirmDisabled={saving || trimmedKey === ''} onConfirm={() => void saveKey()}>
          <button type="button" className="btn" disabled={testing} onClick={() => void testFuyao()}>
            {testing && <LoaderCircle size={12} className="spin" />}
            测试扶摇连通性
          </button>
        </DialogFoot>
      </div>
    </div>
  );
}
