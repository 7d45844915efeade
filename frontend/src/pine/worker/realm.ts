// Freezes what jobs share once the engine has loaded: the language's built-ins (their
// constructors, prototypes and the hidden ones behind iterators and async functions) and
// the engine's classes, so no script can change what a later one runs on. Properties that
// ordinary code assigns on its own objects over a frozen prototype's (an error's name, a
// method of the engine's objects) become accessors that give the assigning object its own
// property, as they would without the freeze.

type Obj = Record<PropertyKey, unknown>;

const INTRINSIC_NAMES = [
  'Object',
  'Function',
  'Array',
  'Number',
  'Boolean',
  'String',
  'Symbol',
  'BigInt',
  'Date',
  'Promise',
  'RegExp',
  'Error',
  'AggregateError',
  'EvalError',
  'RangeError',
  'ReferenceError',
  'SyntaxError',
  'TypeError',
  'URIError',
  'JSON',
  'Math',
  'Intl',
  'Reflect',
  'Proxy',
  'Map',
  'Set',
  'WeakMap',
  'WeakSet',
  'WeakRef',
  'FinalizationRegistry',
  'ArrayBuffer',
  'DataView',
  'Int8Array',
  'Uint8Array',
  'Uint8ClampedArray',
  'Int16Array',
  'Uint16Array',
  'Int32Array',
  'Uint32Array',
  'Float32Array',
  'Float64Array',
  'BigInt64Array',
  'BigUint64Array',
  'Iterator',
  'parseFloat',
  'parseInt',
  'isFinite',
  'isNaN',
  'decodeURI',
  'decodeURIComponent',
  'encodeURI',
  'encodeURIComponent',
  'escape',
  'unescape',
];

function hiddenIntrinsics(): unknown[] {
  const proto = Object.getPrototypeOf;
  return [
    proto(async function () {}),
    proto(function* () {}),
    proto(async function* () {}),
    proto([][Symbol.iterator]()),
    proto(new Map()[Symbol.iterator]()),
    proto(new Set()[Symbol.iterator]()),
    proto(''[Symbol.iterator]()),
    proto(/x/g[Symbol.matchAll]('')),
    proto(Uint8Array),
  ];
}

function tame(o: Obj, key: PropertyKey, value: unknown, enumerable: boolean): void {
  Object.defineProperty(o, key, {
    get() {
      return value;
    },
    set(this: unknown, v: unknown) {
      if (this === o) throw new TypeError(`Cannot assign to read only property '${String(key)}'`);
      Object.defineProperty(this as object, key, { value: v, writable: true, enumerable: true, configurable: true });
    },
    enumerable,
    configurable: false,
  });
}

// Names ordinary code assigns over the language's prototypes, on the prototypes where that
// happens. The others keep plain properties: an accessor for `constructor` on Array or
// Promise, say, would turn off the engine's fast paths for every array and await.
const OVERRIDDEN = new Map<object, Set<PropertyKey>>([
  [Object.prototype, new Set(['toString', 'valueOf', 'toLocaleString'])],
  [Function.prototype, new Set(['toString'])],
  ...[Error, EvalError, RangeError, ReferenceError, SyntaxError, TypeError, URIError].map(
    (E) => [E.prototype, new Set<PropertyKey>(['name', 'message', 'toString', 'stack'])] as [object, Set<PropertyKey>],
  ),
]);

// Deep-freezes everything reachable from the roots through properties and prototypes.
// On the given prototypes (`methodsOf`), every function-valued property is tamed.
export function freezeAll(roots: unknown[], tameAllMethods: (o: object) => boolean = () => false): number {
  const seen = new Set<object>();
  const queue = roots.slice();
  while (queue.length > 0) {
    const o = queue.pop();
    if ((typeof o !== 'object' && typeof o !== 'function') || o === null || seen.has(o)) continue;
    seen.add(o);
    const all = tameAllMethods(o);
    for (const key of Reflect.ownKeys(o)) {
      const d = Object.getOwnPropertyDescriptor(o, key);
      if (!d) continue;
      if ('value' in d) {
        queue.push(d.value);
        const tamable = d.writable && d.configurable && (!!OVERRIDDEN.get(o)?.has(key) || (all && typeof d.value === 'function'));
        if (tamable && typeof o === 'object') tame(o as Obj, key, d.value, !!d.enumerable);
      } else {
        queue.push(d.get, d.set);
      }
    }
    queue.push(Object.getPrototypeOf(o));
    Object.freeze(o);
  }
  return seen.size;
}

export function freezeRealm(engine: Record<string, unknown>): void {
  const g = globalThis as unknown as Obj;
  const roots: unknown[] = INTRINSIC_NAMES.map((n) => g[n]).filter((v) => v !== undefined);
  roots.push(...hiddenIntrinsics());
  // The engine's classes: their prototypes' methods may be assigned over on instances.
  const engineProtos = new Set<object>();
  for (const v of Object.values(engine)) {
    if (typeof v !== 'function') continue;
    for (let p = (v as { prototype?: object }).prototype; p && p !== Object.prototype; p = Object.getPrototypeOf(p)) engineProtos.add(p);
  }
  freezeAll([...roots, ...Object.values(engine)], (o) => engineProtos.has(o));
}
