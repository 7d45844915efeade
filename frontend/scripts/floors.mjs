// The page's rooms (the folders under src/, and the files directly in it) in floors, the
// lowest first. A file may import from its own room and from rooms on lower floors only;
// rooms on one floor do not import each other. Tests may also import the shared fakes.
//
//   node scripts/floors.mjs          lists the imports that point up or sideways (exit 1 if any)
//   node scripts/floors.mjs --graph  prints the room graph and the rooms that import each other

import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';

export const FLOORS = [
  ['types'], // shapes of the data
  ['constants', 'config', 'styles'], // fixed values, outside addresses, the theme
  ['lib', 'kit', 'ui', 'audio'], // helpers; time, geometry and chart primitives; shared widgets
  ['bridge', 'indicators'], // the host's commands; the indicator catalogue
  ['pine', 'updater'], // the Pine engine and its worker; the update check
  ['store'],
  ['testing'], // fakes for the tests
  ['drawings', 'indicatorDialogs', 'toolbar', 'settings', 'community'],
  ['chart'],
  ['pineUi', 'panels'],
  ['shell'], // the app composed
  ['main'],
];

// Test files may import this room from any floor.
export const TEST_SUPPORT = 'testing';

const SOURCE = /\.(ts|tsx|mts)$/;
const isTest = (path) => /\.test\.[mc]?tsx?$/.test(path);

export const floorOf = new Map(FLOORS.flatMap((rooms, i) => rooms.map((r) => [r, i])));

// The room of a path relative to src/: its first folder, or for a file in src/ itself its
// name without the extension.
export function roomOf(path) {
  const parts = path.split('/');
  return parts.length > 1 ? parts[0] : parts[0].replace(/\.[^.]+$/, '');
}

// The relative specifiers a source imports: static and dynamic imports, re-exports, type
// imports, style and data files, and `new URL('./x', import.meta.url)` (workers).
export function importsOf(text) {
  const found = ts.preProcessFile(text, true, true).importedFiles.map((f) => f.fileName);
  for (const m of text.matchAll(/new URL\(\s*['"`]([^'"`$]+)['"`]\s*,\s*import\.meta\.url/g)) found.push(m[1]);
  return found.filter((s) => s.startsWith('./') || s.startsWith('../'));
}

// Every room-to-room import of `files` (path relative to src/ -> text).
export function roomImports(files) {
  const out = [];
  for (const [path, text] of files) {
    if (!SOURCE.test(path)) continue;
    const from = roomOf(path);
    for (const spec of importsOf(text)) {
      const target = join(dirname(path), spec).split(sep).join('/');
      if (target.startsWith('../')) continue;
      const to = roomOf(target);
      if (to !== from) out.push({ path, spec, from, to, test: isTest(path) });
    }
  }
  return out;
}

// Imports that point to a room on the same or a higher floor, and rooms the floors do not place.
export function floorFaults(files) {
  const faults = [];
  const rooms = new Set([...files.keys()].map(roomOf));
  for (const room of rooms) {
    if (!floorOf.has(room)) faults.push(`${room}: a room on no floor (place it in FLOORS in scripts/floors.mjs)`);
  }
  for (const e of roomImports(files)) {
    if (!floorOf.has(e.from) || !floorOf.has(e.to)) continue;
    if (e.test && e.to === TEST_SUPPORT) continue;
    const a = floorOf.get(e.from);
    const b = floorOf.get(e.to);
    if (b > a) faults.push(`${e.path}: imports '${e.spec}' from ${e.to}, a room above ${e.from}`);
    else if (b === a) faults.push(`${e.path}: imports '${e.spec}' from ${e.to}, a room on the floor of ${e.from}`);
  }
  return faults;
}

export function readSources(srcDir) {
  const files = new Map();
  const walk = (dir) => {
    for (const name of readdirSync(dir)) {
      const p = join(dir, name);
      if (statSync(p).isDirectory()) walk(p);
      else files.set(relative(srcDir, p).split(sep).join('/'), SOURCE.test(name) ? readFileSync(p, 'utf8') : '');
    }
  };
  walk(srcDir);
  return files;
}

function printGraph(files) {
  const edges = new Map();
  for (const e of roomImports(files)) {
    if (e.test && e.to === TEST_SUPPORT) continue;
    const k = `${e.from} -> ${e.to}`;
    const c = edges.get(k) ?? { code: 0, tests: 0 };
    c[e.test ? 'tests' : 'code']++;
    edges.set(k, c);
  }
  for (const [k, c] of [...edges].sort()) console.log(`${k.padEnd(34)} ${c.code} code, ${c.tests} test`);
  const pairs = [...edges.keys()].map((k) => k.split(' -> ')).filter(([a, b]) => a < b && edges.has(`${b} -> ${a}`));
  console.log(`\nrooms importing each other (tests' imports of ${TEST_SUPPORT} aside): ${pairs.length}`);
  for (const [a, b] of pairs) console.log(`  ${a} <-> ${b}`);
  const up = [...edges.keys()].map((k) => k.split(' -> ')).filter(([a, b]) => floorOf.has(a) && floorOf.has(b) && floorOf.get(b) >= floorOf.get(a));
  console.log(`room arrows to the same or a higher floor: ${up.length}`);
  for (const [a, b] of up) console.log(`  ${a} -> ${b}`);
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const files = readSources(fileURLToPath(new URL('../src', import.meta.url)));
  if (process.argv.includes('--graph')) printGraph(files);
  else {
    const faults = floorFaults(files);
    for (const f of faults) console.error(f);
    if (faults.length > 0) process.exit(1);
    console.log(`floors: ${files.size} files, every import points down`);
  }
}
