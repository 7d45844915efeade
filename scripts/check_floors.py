#!/usr/bin/env python3
"""Checks that every #include of the back end points down the floors.

The floors are listed once, below, bottom first. A file may include files of its own
room and of the rooms listed before it; an include of a room listed after it fails,
named by file and line. A C/C++ file under src/ or host/ outside every room fails too,
so a new folder is given its floor when it is made.

  scripts/check_floors.py [--root DIR]          check
  scripts/check_floors.py [--root DIR] --graph  print the room graph: arrows, pairs that
                                                include each other, arrows that point up
"""

import argparse
import collections
import os
import re
import sys

# Bottom first. A room is a folder; its subfolders belong to it.
FLOORS = [
    ("src/util", "text, numbers, results"),
    ("src/json", "JSON reading and writing"),
    ("src/async", "coroutine tools: mutex, bounded waits, joins"),
    ("src/testing", "the test kit: fake servers, fixtures"),
    ("host", "the shells, the bridge and the page; nothing of markets"),
    ("src/market", "the market model: candles, quotes, tickers, time, pure functions"),
    ("src/storage", "the local store"),
    ("src/providers", "the provider clients and their health"),
    ("src/indicators", "the indicator engine"),
    ("src/drawing_analytics", "analytics of drawings on a candle list"),
    ("src/state", "the application state, runtime and command table"),
    ("src/market_data", "routers, state caches, history and catalogue on the state"),
    ("src/monitor", "the market monitor"),
    ("src/commands", "the command bodies"),
    ("src/startup", "start-up and run"),
]

CHECKED = ("src", "host")
SOURCES = (".cpp", ".hpp", ".h", ".cc", ".c", ".ipp")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def room_of(path):
    best = None
    for i, (room, _) in enumerate(FLOORS):
        if path == room or path.startswith(room + "/"):
            if best is None or len(room) > len(FLOORS[best][0]):
                best = i
    return best


def source_files(root):
    for top in CHECKED:
        for d, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(x for x in dirs if x not in ("node_modules", "fixtures"))
            for f in sorted(files):
                if f.endswith(SOURCES):
                    yield os.path.relpath(os.path.join(d, f), root).replace(os.sep, "/")


def includes(root, files):
    """(file, line, included file) for every include that names a file of the tree:
    looked up beside the file, then under src/, then at the top, as the build does."""
    known = set(files)
    for f in files:
        with open(os.path.join(root, f), encoding="utf-8", errors="replace") as fh:
            for n, line in enumerate(fh, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                name = m.group(1)
                for c in (os.path.normpath(os.path.join(os.path.dirname(f), name)), "src/" + name, name):
                    if c in known:
                        yield f, n, c
                        break


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    ap.add_argument("--graph", action="store_true")
    args = ap.parse_args()
    root = os.path.abspath(args.root)
    files = list(source_files(root))

    faults = []
    for f in files:
        if room_of(f) is None:
            faults.append(f"{f}: in no room; give its folder a floor in scripts/check_floors.py")
    arrows = collections.Counter()
    for f, n, target in includes(root, files):
        a, b = room_of(f), room_of(target)
        if a is None or b is None or a == b:
            continue
        arrows[(a, b)] += 1
        if b > a:
            faults.append(f"{f}:{n}: includes {target}: {FLOORS[b][0]} is above {FLOORS[a][0]}")

    if args.graph:
        name = lambda i: FLOORS[i][0]
        for (a, b), c in sorted(arrows.items()):
            print(f"{name(a)} -> {name(b)}: {c}{'  (up)' if b > a else ''}")
        pairs = sorted({tuple(sorted(e)) for e in arrows if (e[1], e[0]) in arrows})
        for a, b in pairs:
            print(f"both ways: {name(a)} <-> {name(b)} ({arrows[(a, b)]} / {arrows[(b, a)]})")
        print(f"{len(arrows)} arrows, {len(pairs)} pairs both ways, {sum(1 for a, b in arrows if b > a)} pointing up")

    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"{len(faults)} faults against the floors", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
