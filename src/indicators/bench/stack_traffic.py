#!/usr/bin/env python3
"""Stack operands of the kernels' builds: per function of an object file whose name ends
in _baseline, _avx2 or _avx512, the (%rsp) and (%rbp) operands in all, and those inside
its innermost loops (the ranges of backward jumps that hold no other such range).

    stack_traffic.py build/src/indicators/CMakeFiles/quorvel_indicators.dir/*.o
"""
import re
import subprocess
import sys

FUNC = re.compile(r'^([0-9a-f]+) <(.+)>:$')
INSN = re.compile(r'^\s+([0-9a-f]+):\s+(\S+)\s*(.*)$')
STACK = re.compile(r'\(%r[sb]p\)')
BUILD = re.compile(r'_(baseline|avx2|avx512)\b')


def functions(obj):
    out = subprocess.run(['objdump', '-d', '--no-show-raw-insn', '-C', obj], capture_output=True, text=True,
                         check=True).stdout
    name, insns = None, []
    for line in out.splitlines():
        m = FUNC.match(line)
        if m:
            if name:
                yield name, insns
            name, insns = m.group(2), []
            continue
        m = INSN.match(line)
        if m and name:
            insns.append((int(m.group(1), 16), m.group(2), m.group(3)))
    if name:
        yield name, insns


def innermost_loops(insns):
    loops = []
    for addr, op, args in insns:
        if op.startswith('j'):
            t = re.match(r'([0-9a-f]+) <', args)
            if t and int(t.group(1), 16) <= addr:
                loops.append((int(t.group(1), 16), addr))
    return [l for l in loops if not any(o != l and l[0] <= o[0] and o[1] <= l[1] for o in loops)]


def main(objs):
    rows = []
    for obj in objs:
        for name, insns in functions(obj):
            short = re.sub(r'\(anonymous namespace\)::', '', name).split('(')[0].split('::')[-1]
            if not BUILD.search(short):
                continue
            total = sum(1 for _, _, a in insns if STACK.search(a))
            loops = innermost_loops(insns)
            inner = sum(1 for addr, _, a in insns if STACK.search(a) and any(lo <= addr <= hi for lo, hi in loops))
            rows.append((short, total, inner))
    for short, total, inner in sorted(rows):
        print(f'{short:40s} {total:5d} {inner:5d}')


if __name__ == '__main__':
    print(f'{"function":40s} {"all":>5s} {"inner":>5s}')
    main(sys.argv[1:])
