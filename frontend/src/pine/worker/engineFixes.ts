// Fixes applied to the engine once, before any run.
//
// A series the provider fails to load would leave a rejection no one handles inside the
// engine (which then waits for ever); the failure is kept from it, and the job ends on the
// provider's own failure instead (see createDataProvider).
//
// Untitled bgcolor, barcolor, plotshape
// and plotchar calls all land in one plot named "plot", so their points interleave and bar
// colours are lost. These calls stand at the script's top level and run once per bar in
// source order, so the k-th call of a kind on a bar is the same call site on every bar:
// each gets its own plot key ("bgcolor#1", "plotshape#2", ...).

type Method = (...args: unknown[]) => unknown;
interface PlotNamespace {
  context?: { idx?: number };
  [name: string]: unknown;
}
interface ContextClass {
  prototype: { bindContextObject?: (target: PlotNamespace, names: string[], ns?: string) => void };
}

const KINDS = ['bgcolor', 'barcolor', 'plotshape', 'plotchar'];
const patched = new WeakSet<object>();

const hasCallsite = (a: unknown) => !!a && typeof a === 'object' && '__callsiteId' in (a as object);

function keyCalls(target: PlotNamespace) {
  if (patched.has(target)) return;
  patched.add(target);
  let bar: number | undefined;
  let counts = new Map<string, number>();
  for (const kind of KINDS) {
    const original = target[kind];
    if (typeof original !== 'function') continue;
    target[kind] = function (this: unknown, ...args: unknown[]) {
      if (!hasCallsite(args[args.length - 1])) {
        const idx = target.context?.idx;
        if (idx !== bar) {
          bar = idx;
          counts = new Map();
        }
        const n = (counts.get(kind) ?? 0) + 1;
        counts.set(kind, n);
        args.push({ __callsiteId: `${kind}#${n}` });
      }
      return (original as Method).apply(target, args);
    };
  }
}

interface RunnerClass {
  prototype: { loadMarketData?: (...args: unknown[]) => unknown };
}

const settledNever = () => new Promise<never>(() => {});

function quietFailedLoads(PineTS: RunnerClass): void {
  const proto = PineTS.prototype;
  const load = proto.loadMarketData;
  if (typeof load !== 'function' || (load as { __quorvel?: boolean }).__quorvel) return;
  const wrapped = function (this: unknown, ...args: unknown[]) {
    const answer = load.apply(this, args);
    return answer instanceof Promise ? answer.catch(settledNever) : answer;
  };
  (wrapped as { __quorvel?: boolean }).__quorvel = true;
  proto.loadMarketData = wrapped;
}

export function installEngineFixes(Context: ContextClass, PineTS?: RunnerClass): void {
  if (PineTS) quietFailedLoads(PineTS);
  const proto = Context.prototype;
  const bind = proto.bindContextObject;
  if (typeof bind !== 'function' || (bind as { __quorvel?: boolean }).__quorvel) return;
  const wrapped = function (this: unknown, target: PlotNamespace, names: string[], ns?: string) {
    if (target && Array.isArray(names) && names.includes('bgcolor')) keyCalls(target);
    return bind.call(this, target, names, ns);
  };
  (wrapped as { __quorvel?: boolean }).__quorvel = true;
  proto.bindContextObject = wrapped;
}
