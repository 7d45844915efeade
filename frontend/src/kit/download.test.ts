import { afterEach, describe, expect, it, vi } from 'vitest';
import { saveBlob, saveTextWithBom, screenshotFileName } from './download';

describe('downloads', () => {
  afterEach(() => vi.restoreAllMocks());

  function capture() {
    const made: { href: string; download: string; attached: boolean }[] = [];
    const blobs: Blob[] = [];
    URL.createObjectURL = (b: Blob) => {
      blobs.push(b);
      return `blob:test/${blobs.length}`;
    };
    URL.revokeObjectURL = () => {};
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      made.push({ href: this.href, download: this.download, attached: document.body.contains(this) });
    });
    return { made, blobs };
  }

  it('saves through a download link that leaves no trace in the page', () => {
    const { made } = capture();
    saveBlob(new Blob(['x']), '300750_1d_1700000000000.png');
    expect(made).toEqual([{ href: 'blob:test/1', download: '300750_1d_1700000000000.png', attached: true }]);
    expect(document.querySelectorAll('a[download]')).toHaveLength(0);
  });

  it('writes text with a byte-order mark', async () => {
    const { blobs } = capture();
    saveTextWithBom('a,b\n', 'orders.csv');
    const bytes = new Uint8Array(await blobs[0].arrayBuffer());
    expect([...bytes.slice(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
    expect(blobs[0].type).toBe('text/csv;charset=utf-8');
  });

  it('names the screenshot after ticker, timeframe and the time of saving', () => {
    expect(screenshotFileName('300750', '5m', 1_700_000_000_123)).toBe('300750_5m_1700000000123.png');
  });
});
