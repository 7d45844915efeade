import { useCallback, useEffect, useRef, useState } from 'react';
import { emptyFundamentalOverview } from '../../bridge/commands';
import { appStore } from '../../store/appStore';
import { errorText } from '../../store/storeKit';
import type { FundamentalOverview } from '../../types';

// The last overview received per instrument, for the page's life; refreshed only on demand.
const cache = new Map<string, FundamentalOverview>();

export function clearFundamentalsCache(): void {
  cache.clear();
}

const list = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);

// An answer with its lists present (an older back end may leave one out).
function normalise(o: FundamentalOverview, thscode: string): FundamentalOverview {
  const v = o && typeof o === 'object' ? o : emptyFundamentalOverview(thscode, null);
  return {
    thscode: typeof v.thscode === 'string' ? v.thscode : thscode,
    reportPeriod: typeof v.reportPeriod === 'string' ? v.reportPeriod : null,
    valuation: v.valuation && typeof v.valuation === 'object' ? v.valuation : null,
    indicatorGroups: list(v.indicatorGroups),
    incomeRows: list(v.incomeRows),
    balanceRows: list(v.balanceRows),
    cashflowRows: list(v.cashflowRows),
    valuationBasis: list(v.valuationBasis),
    note: typeof v.note === 'string' ? v.note : null,
  };
}

// The fundamentals of the active instrument: the cached overview at once, a request only for
// an instrument not seen yet or when forced.
export function useFundamentals(thscode: string) {
  // What is shown, with the code it was asked for.
  const [shown, setShownState] = useState<{ code: string; overview: FundamentalOverview } | null>(null);
  const setShown = (code: string, overview: FundamentalOverview) => setShownState({ code, overview });
  const [pending, setPending] = useState<ReadonlyMap<string, number>>(new Map());
  const current = useRef(thscode);
  current.current = thscode;

  const load = useCallback(async (code: string, force: boolean) => {
    const cached = cache.get(code);
    if (!force && cached) {
      setShown(code, cached);
      return;
    }
    const bump = (d: number) =>
      setPending((m) => {
        const next = new Map(m);
        const n = (next.get(code) ?? 0) + d;
        if (n > 0) next.set(code, n);
        else next.delete(code);
        return next;
      });
    bump(1);
    try {
      const answer = normalise(await appStore.deps.bridge.getFundamentalOverview(code), code);
      cache.set(code, answer);
      if (current.current === code) setShown(code, answer);
    } catch (err) {
      if (current.current === code) setShown(code, emptyFundamentalOverview(code, errorText(err)));
    } finally {
      bump(-1);
    }
  }, []);

  useEffect(() => {
    void load(thscode, false);
  }, [thscode, load]);

  const refresh = useCallback(() => void load(current.current, true), [load]);
  const overview = shown?.code === thscode ? shown.overview : (cache.get(thscode) ?? null);
  return { overview, loading: pending.has(thscode), refresh };
}
