import { describe, expect, it } from 'vitest';
import { isApplePlatform, shortcutLabel } from './shortcutLabel';

describe('shortcut hints', () => {
  it.each([
    ['Mod+Z', 'Ctrl+Z', 'Cmd+Z'],
    ['Mod+Shift+Z', 'Ctrl+Shift+Z', 'Cmd+Shift+Z'],
    ['Alt+R', 'Alt+R', '⌥R'],
    ['/', '/', '/'],
  ])('%s', (keys, other, apple) => {
    expect(shortcutLabel(keys, false)).toBe(other);
    expect(shortcutLabel(keys, true)).toBe(apple);
  });

  it.each([
    [{ platform: 'Linux x86_64', userAgent: 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15' }, false],
    [{ platform: 'Win32', userAgent: 'Mozilla/5.0 (Windows NT 10.0)' }, false],
    [{ platform: 'MacIntel', userAgent: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)' }, true],
    [{ platform: '', userAgent: 'Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X)' }, true],
  ])('%o is Apple: %s', (nav, apple) => {
    expect(isApplePlatform(nav)).toBe(apple);
  });
});
