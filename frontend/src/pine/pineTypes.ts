// What the page's Pine runner hands back for one script run; element types are filled in by
// the worker glue and the overlay renderer.

import type { Candle } from '../types';

export type PineRecord = Record<string, unknown>;

export interface PineRunResult {
  title: string;
  shortTitle: string;
  overlay: boolean;
  inputMetas: PineRecord[];
  plots: PineRecord[];
  fills: PineRecord[];
  bgcolors: PineRecord[];
  barcolors: PineRecord[];
  shapes: PineRecord[];
  lines: PineRecord[];
  labels: PineRecord[];
  boxes: PineRecord[];
  tables: PineRecord[];
  markers: PineRecord[];
  strategy: PineRecord | null;
  warnings: string[];
}

// The drawable output of a run, as an overlay keeps it.
export type PineOutputs = Omit<PineRunResult, 'title' | 'shortTitle' | 'overlay'>;

export function emptyPineOutputs(): PineOutputs {
  return {
    inputMetas: [],
    plots: [],
    fills: [],
    bgcolors: [],
    barcolors: [],
    shapes: [],
    lines: [],
    labels: [],
    boxes: [],
    tables: [],
    markers: [],
    strategy: null,
    warnings: [],
  };
}

// A result's outputs; members the runner left out are empty.
export function pineOutputsOf(r: Partial<PineRunResult>): PineOutputs {
  const out = emptyPineOutputs() as unknown as Record<string, unknown>;
  for (const key of Object.keys(out)) {
    const v = (r as Record<string, unknown>)[key];
    if (v !== undefined && v !== null) out[key] = v;
  }
  return out as unknown as PineOutputs;
}

export interface PineJob {
  code: string;
  candles: Candle[];
  symbol: string;
  timeframe: string;
  adjust: string;
  inputs: Record<string, unknown>;
  cutoffIndex: number | null;
}

export interface PineBatch {
  candles: Candle[];
  symbol: string;
  timeframe: string;
  adjust: string;
  scripts: { id: string; code: string; inputs: Record<string, unknown> }[];
  cutoffIndex: number | null;
}

export type PineBatchOutcome = { id: string; result: PineRunResult } | { id: string; error: string };

// The background runner of Pine scripts; the page installs one when its worker is available.
export interface PineRunner {
  runPineScript(job: PineJob): Promise<PineRunResult>;
  runPineScripts(batch: PineBatch): Promise<PineBatchOutcome[]>;
}
