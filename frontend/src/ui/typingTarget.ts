// Whether a key press goes to a field the user types in, where page keys keep out.

export function isTypingTarget(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).tagName !== 'string') return false;
  const el = target as HTMLElement;
  if (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.tagName === 'SELECT') return true;
  return el.isContentEditable === true || !!el.closest?.('[contenteditable]:not([contenteditable="false"])');
}
