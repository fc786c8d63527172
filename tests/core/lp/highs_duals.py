#!/usr/bin/python3
"""The duals ClpSolve gives for the right-hand sides of blend programs, against HiGHS's marginals.

    highs_duals.py FOLDER

Each FOLDER/*.txt holds a program (n m sense, the objective, then per row: type rhs count col:value...)
followed by ClpSolve's optimum and, per row, its dual and rhs range. Where that range reaches both sides
of the rhs the value of the program is linear around it and every optimal dual agrees, so HiGHS's must
equal ClpSolve's; the optima must agree everywhere. A program HiGHS finds infeasible is one ClpSolve
accepted within its phase-1 residual, and is counted apart. Prints "programs rows mismatches apart" and
exits 1 on any mismatch.
"""
import sys
from pathlib import Path

import numpy as np
from scipy.optimize import linprog
from scipy.sparse import csr_matrix

LESS_EQUAL, EQUAL = 1, 0


def read(path):
    with open(path) as f:
        n, m, sense = map(int, f.readline().split())
        objective = np.array(f.readline().split(), dtype=float)
        rows = []
        for _ in range(m):
            words = f.readline().split()
            kind, rhs, count = int(words[0]), float(words[1]), int(words[2])
            entries = [w.split(":") for w in words[3 : 3 + count]]
            rows.append((kind, rhs, [int(c) for c, _ in entries], [float(v) for _, v in entries]))
        optimum, scale = map(float, f.readline().split())
        duals = [tuple(map(float, f.readline().split())) for _ in range(m)]
    return n, sense, objective, rows, optimum, scale, duals


def marginals(n, sense, objective, rows):
    """HiGHS's d(objective)/d(rhs) of every row, in the program's own sense, and its optimum."""
    parts = {"ub": ([], [], [], []), "eq": ([], [], [], [])}
    where = []
    for kind, rhs, cols, values in rows:
        part = parts["eq" if kind == EQUAL else "ub"]
        sign = 1.0 if kind in (EQUAL, LESS_EQUAL) else -1.0
        r = len(part[3])
        part[0].extend([r] * len(cols))
        part[1].extend(cols)
        part[2].extend(sign * v for v in values)
        part[3].append(sign * rhs)
        where.append(("eq" if kind == EQUAL else "ub", r, sign))

    def matrix(part):
        return csr_matrix((part[2], (part[0], part[1])), shape=(len(part[3]), n)) if part[3] else None

    result = linprog(-objective if sense > 0 else objective, A_ub=matrix(parts["ub"]),
                     b_ub=np.array(parts["ub"][3]) if parts["ub"][3] else None, A_eq=matrix(parts["eq"]),
                     b_eq=np.array(parts["eq"][3]) if parts["eq"][3] else None, bounds=(0, None), method="highs")
    if result.status != 0:
        return result.status, None
    flip = -1.0 if sense > 0 else 1.0
    found = []
    for part, r, sign in where:
        marginal = (result.eqlin if part == "eq" else result.ineqlin).marginals[r]
        found.append(flip * sign * marginal)
    return found, flip * result.fun


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    programs = compared = mismatches = apart = 0
    for path in sorted(Path(sys.argv[1]).glob("*.txt")):
        n, sense, objective, rows, optimum, scale, duals = read(path)
        found, value = marginals(n, sense, objective, rows)
        programs += 1
        if value is None:
            if found == 2:
                apart += 1
            else:
                print(f"{path.name}: HiGHS ends with status {found}", file=sys.stderr)
                mismatches += 1
            continue
        if abs(value - optimum) > 1e-6 * scale:
            print(f"{path.name}: optimum {optimum} against HiGHS's {value}", file=sys.stderr)
            mismatches += 1
        for i, ((kind, rhs, _, _), (dual, low, high)) in enumerate(zip(rows, duals)):
            reach = max(10.0, abs(rhs))
            if high - rhs <= 1e-6 * reach or rhs - low <= 1e-6 * reach:
                continue
            compared += 1
            if abs(dual - found[i]) > 1e-6 * (1.0 + abs(dual)):
                print(f"{path.name} row {i + 1}: dual {dual} against HiGHS's {found[i]}", file=sys.stderr)
                mismatches += 1
    print(programs, compared, mismatches, apart)
    sys.exit(1 if mismatches else 0)


if __name__ == "__main__":
    main()
