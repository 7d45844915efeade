// The debounced instrument search shared by the symbol search and the compare dialog.

import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import { appStore } from '../store/appStore';
import type { TickerInfo } from '../types';

export const SEARCH_DEBOUNCE_MS = 180;

const ASSET_TAGS: Record<string, string> = {
  'a-share': 'A股',
  'hk-stock': '港股',
  'us-stock': '美股',
  etf: 'ETF',
  index: '指数',
};

export const assetTypeTag = (assetType: string): string => ASSET_TAGS[assetType] ?? assetType;

// The first result whose ticker, code or name equals the text (compared in upper case),
// else the first result.
export function bestMatch(results: readonly TickerInfo[], text: string): TickerInfo | null {
  const q = text.trim().toUpperCase();
  return results.find((r) => r.ticker.toUpperCase() === q || r.thscode.toUpperCase() === q || r.name.toUpperCase() === q) ?? results[0] ?? null;
}

export interface TickerSearch {
  text: string;
  setText(text: string): void;
  results: TickerInfo[];
  // The query the shown results answer (null before the first answer).
  answeredQuery: string | null;
  // A search is waiting for its timer or for its answer.
  searching: boolean;
  // Runs the search for the current text at once; answers its results, or null when the
  // answer was dropped (the text changed or the dialog closed meanwhile).
  searchNow(): Promise<TickerInfo[] | null>;
}

// `trim` sends the trimmed text (the symbol search); otherwise the text goes as typed.
export function useTickerSearch(initialText: string, trim: boolean): TickerSearch {
  const [text, setTextState] = useState(initialText);
  const [results, setResults] = useState<TickerInfo[]>([]);
  const [answeredQuery, setAnsweredQuery] = useState<string | null>(null);
  const [searching, setSearching] = useState(true);
  const textRef = useRef(initialText);
  const latest = useRef(0);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const alive = useRef(true);

  const queryOf = useCallback((t: string) => (trim ? t.trim() : t), [trim]);

  const run = useCallback(async (): Promise<TickerInfo[] | null> => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    const q = queryOf(textRef.current);
    const id = ++latest.current;
    setSearching(true);
    let answer: TickerInfo[];
    try {
      const got = await appStore.deps.bridge.searchTickers(q);
      answer = Array.isArray(got) ? got : [];
    } catch {
      answer = [];
    }
    if (!alive.current || id !== latest.current || queryOf(textRef.current) !== q) return null;
    setResults(answer);
    setAnsweredQuery(q);
    if (timer.current === null) setSearching(false);
    return answer;
  }, [queryOf]);

  const arm = useCallback(() => {
    if (timer.current !== null) clearTimeout(timer.current);
    setSearching(true);
    timer.current = setTimeout(() => {
      timer.current = null;
      void run();
    }, SEARCH_DEBOUNCE_MS);
  }, [run]);

  const setText = useCallback(
    (next: string) => {
      textRef.current = next;
      setTextState(next);
      arm();
    },
    [arm],
  );

  // The text the dialog opens with is searched like a typed one.
  useEffect(() => {
    alive.current = true;
    arm();
    return () => {
      alive.current = false;
      if (timer.current !== null) clearTimeout(timer.current);
      timer.current = null;
    };
  }, [arm]);

  return { text, setText, results, answeredQuery, searching, searchNow: run };
}

// Focuses a field a moment after its dialog opened, with the caret at the end.
export function useDelayedFocus(ref: RefObject<HTMLInputElement | null>, delayMs: number): void {
  useEffect(() => {
    const t = setTimeout(() => {
      const el = ref.current;
      if (!el) return;
      el.focus();
      const end = el.value.length;
      el.setSelectionRange?.(end, end);
    }, delayMs);
    return () => clearTimeout(t);
  }, [ref, delayMs]);
}
