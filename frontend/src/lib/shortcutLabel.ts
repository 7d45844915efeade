// Shortcut hints in the words of the user's platform: Apple keyboards name Command and
// Option, every other keyboard Ctrl and Alt (the window's shortcuts accept either).

export interface PlatformHint {
  platform?: string;
  userAgent?: string;
}

export function isApplePlatform(nav: PlatformHint | undefined = globalThis.navigator): boolean {
  const text = `${nav?.platform ?? ''} ${nav?.userAgent ?? ''}`;
  return /Mac|iPhone|iPad|iPod/i.test(text);
}

// `keys` joins "Mod" (Ctrl or Cmd), "Shift", "Alt" and the key with "+", e.g. "Mod+Shift+Z".
export function shortcutLabel(keys: string, apple = isApplePlatform()): string {
  const parts = keys.split('+');
  const key = parts.pop() ?? '';
  let out = '';
  for (const p of parts) {
    if (p === 'Mod') out += apple ? 'Cmd+' : 'Ctrl+';
    else if (p === 'Alt') out += apple ? '⌥' : 'Alt+';
    else out += `${p}+`;
  }
  return out + key;
}
