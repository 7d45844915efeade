import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { defaultConfig } from '../constants';
import { appStore } from '../store/appStore';
import { FakeHost, flush } from '../testing/fakeHost';
import { apiKeyStatus, WebhookSection } from './SettingsModal';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

describe('webhook field', () => {
  const realBridge = appStore.deps.bridge;
  let host: FakeHost;
  let root: Root;
  let box: HTMLDivElement;
  beforeEach(() => {
    host = new FakeHost({ save_alert_webhook: (a) => ({ ...defaultConfig(), alert_webhook_url: a.webhookUrl }) });
    appStore.deps.bridge = host.bridge();
    box = document.createElement('div');
    document.body.append(box);
    root = createRoot(box);
  });
  afterEach(() => {
    act(() => root.unmount());
    box.remove();
    appStore.deps.bridge = realBridge;
  });

  const field = () => box.querySelector<HTMLInputElement>('input[aria-label="Webhook 地址"]')!;
  const show = (initial: string) => act(() => root.render(<WebhookSection initial={initial} />));
  const type = (text: string) =>
    act(() => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(field(), text);
      field().dispatchEvent(new Event('input', { bubbles: true }));
    });
  const save = async () => {
    const button = [...box.querySelectorAll('button')].find((b) => b.textContent === '保存')!;
    await act(async () => {
      button.click();
      await flush();
    });
    return host.callsOf('save_alert_webhook');
  };

  it('shows the stored address that loads after opening, and saving keeps it', async () => {
    show('');
    show('https://hook.example/a');
    expect(field().value).toBe('https://hook.example/a');
    expect(await save()).toEqual([{ webhookUrl: 'https://hook.example/a' }]);
  });

  it('keeps what the user typed when the stored address changes', async () => {
    show('');
    type('https://mine.example/x');
    show('https://hook.example/a');
    expect(field().value).toBe('https://mine.example/x');
    expect(await save()).toEqual([{ webhookUrl: 'https://mine.example/x' }]);
  });
});

describe('API key line', () => {
  it('says a saved key, none, or one that must be entered again', () => {
    expect(apiKeyStatus({ ...defaultConfig(), has_api_key: true, api_key_preview: 'fy-l••••stuv' })).toEqual({
      text: '已保存: fy-l••••stuv',
      warn: false,
    });
    expect(apiKeyStatus(defaultConfig())).toEqual({ text: '未配置（已启用 TickFlow + 腾讯免费实时行情）', warn: false });
    // The back end's answer when the stored key cannot be decrypted any more.
    expect(apiKeyStatus({ ...defaultConfig(), has_api_key: false, api_key_preview: '已保存的 API Key 无法读取，请重新输入' })).toEqual({
      text: '已保存的 API Key 无法读取，请重新输入',
      warn: true,
    });
  });
});
