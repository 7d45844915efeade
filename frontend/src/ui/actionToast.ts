// Short confirmations of chart actions: one toast at a time at the bottom centre of the chart.

import { useEffect, useState } from 'react';

export const ACTION_TOAST_MS = 2200;

type Listener = (text: string | null) => void;
const listeners = new Set<Listener>();
let timer: ReturnType<typeof setTimeout> | null = null;

export function showActionToast(text: string): void {
  if (timer) clearTimeout(timer);
  for (const l of listeners) l(text);
  timer = setTimeout(() => {
    timer = null;
    for (const l of listeners) l(null);
  }, ACTION_TOAST_MS);
}

export function useActionToast(): string | null {
  const [text, setText] = useState<string | null>(null);
  useEffect(() => {
    listeners.add(setText);
    return () => {
      listeners.delete(setText);
    };
  }, []);
  return text;
}
