#!/usr/bin/env python3
"""Each kernel beside TA-Lib's equivalent, from a CSV run of indicators_bench configured
with -DQUORVEL_TALIB_DIR: M bars/s (medians) per build and kernel / TA-Lib (above 1 =
faster); '<' marks a row where the baseline or AVX2 build is slower.

    taskset -c 13 build/src/indicators/indicators_bench --benchmark_filter='^(kernel|talib)/' \\
        --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \\
        --benchmark_report_aggregates_only=true --benchmark_format=csv > run.csv
    src/indicators/bench/talib_ratios.py run.csv
"""
import csv
import re
import sys

NAME = re.compile(r'(kernel|talib)/(\w+)/bars:(\d+)(?:/isa:(\d))?_median$')


def medians(path):
    out, header = {}, None
    for row in csv.reader(open(path)):
        if row and row[0] == 'name':
            header = row
            continue
        if not header or len(row) < len(header):
            continue
        cells = dict(zip(header, row))
        m = NAME.match(cells['name'])
        if m and cells['items_per_second']:
            out[(m[1], m[2], int(m[3]), m[4])] = float(cells['items_per_second']) / 1e6
    return out


def main(path):
    d = medians(path)
    print(f"{'kernel':14s} {'bars':>6s} {'TA-Lib':>8s} | {'base':>7s} {'avx2':>7s} {'avx512':>7s} | ratios")
    for name in sorted({k[1] for k in d if k[0] == 'talib'}):
        for bars in (1000, 10000, 100000):
            talib = d.get(('talib', name, bars, None))
            ours = [d.get(('kernel', name, bars, str(isa))) for isa in range(3)]
            if not talib or not all(ours):
                continue
            ratios = [o / talib for o in ours]
            mark = ' <' if min(ratios[:2]) < 1 else ''
            print(f"{name:14s} {bars:6d} {talib:8.1f} | " + ' '.join(f'{o:7.1f}' for o in ours) + ' | ' +
                  ' '.join(f'{r:5.2f}' for r in ratios) + mark)


if __name__ == '__main__':
    main(sys.argv[1])
