import { useEffect } from 'react';
import { isDesktop } from '../bridge/commands';
import { listen } from '../bridge/transport';
import { appStore } from '../store/appStore';
import type { AlertsTriggeredPayload, CandlesResponse, LiveBarPayload, SnapshotsUpdatedPayload } from '../types';

const isObject = (v: unknown): v is Record<string, unknown> => !!v && typeof v === 'object';
const hasContext = (p: Record<string, unknown>) => typeof p.thscode === 'string' && typeof p.timeframe === 'string' && typeof p.adjust === 'string';

// The four back-end events, applied to the store while the shell is mounted.
export function useHostEvents(): void {
  useEffect(() => {
    if (!isDesktop) return;
    const s = () => appStore.getState();
    const offs = [
      listen('snapshots-updated', (p) => {
        if (isObject(p) && Array.isArray(p.snapshots)) s().applySnapshotsEvent((p as unknown as SnapshotsUpdatedPayload).snapshots);
      }),
      listen('live-bar-updated', (p) => {
        if (isObject(p) && hasContext(p) && isObject(p.candle)) s().applyLiveBarEvent(p as unknown as LiveBarPayload);
      }),
      listen('candles-updated', (p) => {
        if (isObject(p) && hasContext(p)) s().applyCandlesUpdatedEvent(p as unknown as CandlesResponse);
      }),
      listen('alerts-triggered', (p) => {
        if (isObject(p)) s().applyAlertsTriggeredEvent(p as unknown as AlertsTriggeredPayload);
      }),
    ];
    return () => offs.forEach((off) => off());
  }, []);
}
