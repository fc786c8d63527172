#!/usr/bin/python3
"""HiGHS beside ClpSolve, GLPK and COIN-OR Clp on the programs the solver benchmark wrote out.

    KALVERA_BENCH_PROGRAMS=DIR kalvera_bench --benchmark_filter='BM_(ClpSolve|Glpk|Clp)/' \
        --benchmark_out=RUN.json --benchmark_out_format=json
    bench/highs_ratio.py DIR RUN.json

SciPy comes with scripts/install-tools.sh.

Each case is timed as the benchmark times it: building the model from the nonzeros, then solving
(scipy.optimize.linprog with method="highs-ds", HiGHS's dual simplex), best of a few runs; a Target
case is its two programs together. Times in milliseconds, ratios against HiGHS.
"""
import json
import re
import sys
import time
from pathlib import Path

import numpy as np
from scipy.optimize import linprog
from scipy.sparse import csr_matrix

LESS_EQUAL, EQUAL, GREATER_EQUAL = 1, 0, -1


def read_program(path):
    with open(path) as f:
        n, m, sense = map(int, f.readline().split())
        objective = np.array(f.readline().split(), dtype=float)
        rows = []
        for _ in range(m):
            words = f.readline().split()
            kind, rhs, count = int(words[0]), float(words[1]), int(words[2])
            entries = [w.split(":") for w in words[3 : 3 + count]]
            rows.append((kind, rhs, [int(c) for c, _ in entries], [float(v) for _, v in entries]))
    return n, sense, objective, rows


def solve(program):
    n, sense, objective, rows = program
    ub, eq = ([], [], [], []), ([], [], [], [])
    for kind, rhs, cols, values in rows:
        target, sign = (eq, 1.0) if kind == EQUAL else (ub, 1.0 if kind == LESS_EQUAL else -1.0)
        r = len(target[3])
        target[0].extend([r] * len(cols))
        target[1].extend(cols)
        target[2].extend(sign * v for v in values)
        target[3].append(sign * rhs)

    def matrix(part):
        return csr_matrix((part[2], (part[0], part[1])), shape=(len(part[3]), n)) if part[3] else None

    result = linprog(
        -objective if sense > 0 else objective,
        A_ub=matrix(ub),
        b_ub=np.array(ub[3]) if ub[3] else None,
        A_eq=matrix(eq),
        b_eq=np.array(eq[3]) if eq[3] else None,
        bounds=(0, None),
        method="highs-ds",
    )
    if result.status != 0:
        raise RuntimeError(result.message)
    return result


def best_time(programs, repeats):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        for p in programs:
            solve(p)
        best = min(best, time.perf_counter() - start)
    return best * 1000.0


def benchmark_times(path):
    times = {}
    with open(path) as f:
        for b in json.load(f)["benchmarks"]:
            m = re.match(r"BM_(\w+)/n:(\d+)/k:(\d+)/target:(\d)$", b["name"])
            if m and "error_occurred" not in b:
                scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
                times[(m.group(1), int(m.group(2)), int(m.group(3)), int(m.group(4)))] = b["real_time"] * scale
    return times


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    folder = Path(sys.argv[1])
    peers = benchmark_times(sys.argv[2]) if len(sys.argv) > 2 else {}
    cases = {}
    for path in sorted(folder.glob("*.txt")):
        m = re.match(r"(minimize|target)-n(\d+)-k(\d+)-p\d\.txt$", path.name)
        if m:
            cases.setdefault((m.group(1) == "target", int(m.group(2)), int(m.group(3))), []).append(path)
    solvers = ["ClpSolve", "Glpk", "Clp"]
    print(f"{'case':<24}{'HiGHS ms':>10}" + "".join(f"{s + ' ms':>13}{'/HiGHS':>8}" for s in solvers))
    for (target, n, k), paths in sorted(cases.items(), key=lambda c: (c[0][0], c[0][1], c[0][2])):
        programs = [read_program(p) for p in paths]
        highs = best_time(programs, 5 if n <= 300 else 2)
        line = f"{('target' if target else 'minimize') + f' n={n} k={k}':<24}{highs:>10.3f}"
        for s in solvers:
            t = peers.get((s, n, k, int(target)))
            line += f"{t:>13.3f}{t / highs:>8.2f}" if t is not None else f"{'-':>13}{'-':>8}"
        print(line)


if __name__ == "__main__":
    main()
