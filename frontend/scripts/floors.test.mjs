// @vitest-environment node
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { floorFaults, readSources } from './floors.mjs';

const page = readSources(fileURLToPath(new URL('../src', import.meta.url)));

describe('floors of the page', () => {
  it('has every import pointing to a lower floor', () => {
    expect(floorFaults(page)).toEqual([]);
  });

  // Each planted file added to the page, and the fault it must give (null: none).
  it.each([
    ['kit/planted.ts', "import { AppShell } from '../shell/AppShell';", 'from shell, a room above kit'],
    ['kit/planted.ts', "import type { AppStore } from '../store/appStore';", 'from store, a room above kit'],
    ['kit/planted.ts', "export * from '../chart/chartController';", 'from chart, a room above kit'],
    ['kit/planted.ts', "const m = () => import('../shell/AppShell');", 'from shell, a room above kit'],
    ['kit/planted.ts', "new Worker(new URL('../pine/worker/pine.worker.ts', import.meta.url));", 'from pine, a room above kit'],
    ['ui/planted.ts', "import '../chart/chart.css';", 'from chart, a room above ui'],
    ['chart/planted.ts', "import { pineChartLayer } from '../pineUi/chartLayer';", 'from pineUi, a room above chart'],
    ['toolbar/planted.ts', "import { SettingsModal } from '../settings/SettingsModal';", 'from settings, a room on the floor of toolbar'],
    ['store/planted.ts', "import { FakeHost } from '../testing/fakeHost';", 'from testing, a room above store'],
    ['types.ts', "import { bridge } from './bridge/commands';", 'from bridge, a room above types'],
    ['annex/planted.ts', '', 'annex: a room on no floor'],
    ['store/planted.test.ts', "import { FakeHost } from '../testing/fakeHost';", null],
    ['chart/planted.ts', "import { barsOf } from '../kit/tradingTime';\nimport { x } from './seriesPlan';", null],
  ])('%s with %j', (path, text, fault) => {
    const faults = floorFaults(new Map([...page, [path, text]]));
    if (fault === null) expect(faults).toEqual([]);
    else expect(faults).toEqual([expect.stringContaining(fault)]);
  });
});
