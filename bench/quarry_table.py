#!/usr/bin/python3
"""The whole-quarry and import figures side by side in one run, with their peers and ratios.

    bench/quarry_table.py [build/bench/kalvera_bench]

Runs the whole-quarry presses (1 000, 3 000 and 10 000 blasts, Minimize and Target, as the program
solves them, with the bound rows held as rows of the basis, and with the all-logical first basis) and the imports, has the benchmark write the very programs each
press built, and solves those with HiGHS (scipy.optimize.linprog, dual simplex) when SciPy is present
(scripts/install-tools.sh installs it). A press is timed whole (reading the blasts, building, solving
and the report); HiGHS solves the programs alone, a Target's two one after the other, where the press
solves them side by side. Times in milliseconds, the median of the benchmark's runs.
"""
import json
import os
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

try:
    from highs_ratio import best_time, read_program

    HAVE_SCIPY = True
except ImportError:  # no SciPy or NumPy
    HAVE_SCIPY = False

SIZES = (1000, 3000, 10000)


def run_benchmark(binary, folder, out):
    pattern = (
        "BM_WholeQuarry/(Minimize|Target|MinimizeAllLogicalStart|TargetAllLogicalStart"
        "|MinimizeBoundRows|TargetBoundRows)/"
        "|BM_ImportBlastsFrom"
    )
    env = dict(os.environ, KALVERA_BENCH_PROGRAMS=folder)
    subprocess.run(
        [binary, f"--benchmark_filter={pattern}", f"--benchmark_out={out}", "--benchmark_out_format=json"],
        env=env,
        check=True,
        stdout=subprocess.DEVNULL,
    )
    results = {}
    with open(out) as f:
        for b in json.load(f)["benchmarks"]:
            if b.get("run_type", "iteration") != "iteration" or "error_occurred" in b:
                continue
            scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
            results[b["name"]] = (b["real_time"] * scale, b.get("peak_MB"))
    return results


def highs_ms(folder, mode, blasts):
    paths = sorted(Path(folder).glob(f"{mode}-blasts{blasts}-p*.txt"))
    if not paths:
        return None
    return best_time([read_program(p) for p in paths], 2)


def cell(value, width, digits=1):
    return f"{value:>{width}.{digits}f}" if value is not None else f"{'-':>{width}}"


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/bench/kalvera_bench"
    with tempfile.TemporaryDirectory(prefix="kalvera-quarry-table-") as folder:
        results = run_benchmark(binary, folder, str(Path(folder) / "run.json"))
        print("whole quarry, 12 limits" + ("" if HAVE_SCIPY else "  (HiGHS: SciPy absent, no peer figures)"))
        print(
            f"{'work':<22}{'Kalvera ms':>11}{'peak MB':>9}{'bound rows ms':>15}{'gain':>7}"
            f"{'all-logical ms':>16}{'gain':>7}{'HiGHS ms':>10}{'/HiGHS':>8}"
        )
        for mode, label in (("minimize", "Minimize"), ("target", "Target")):
            times = {}
            for n in SIZES:
                press = results.get(f"BM_WholeQuarry/{label}/{n}")
                reference = results.get(f"BM_WholeQuarry/{label}AllLogicalStart/{n}")
                rows = results.get(f"BM_WholeQuarry/{label}BoundRows/{n}")
                highs = highs_ms(folder, mode, n) if HAVE_SCIPY else None
                t = press[0] if press else None
                times[n] = t
                gain = reference[0] / t if press and reference else None
                rows_gain = rows[0] / t if press and rows else None
                ratio = t / highs if t is not None and highs else None
                print(
                    f"{label + f' {n} blasts':<22}{cell(t, 11)}{cell(press[1] if press else None, 9)}"
                    f"{cell(rows[0] if rows else None, 15)}{cell(rows_gain, 7, 2)}"
                    f"{cell(reference[0] if reference else None, 16)}{cell(gain, 7, 2)}"
                    f"{cell(highs, 10)}{cell(ratio, 8, 2)}"
                )
            if times.get(3000) and times.get(10000):
                print(f"{label + ' t(10 000)/t(3 000)':<22}{times[10000] / times[3000]:>11.1f}")
        print()
        print(f"{'import, blasts':<22}{'ms':>11}{'peak MB':>9}")
        for name, label in (("Text", "text"), ("Xlsx", ".xlsx")):
            for n in (10000, 100000):
                run = results.get(f"BM_ImportBlastsFrom{name}/{n}/iterations:3")
                if run:
                    print(f"{label + f' {n} rows':<22}{cell(run[0], 11)}{cell(run[1], 9)}")
        print()
        print("combination analysis: not in this table (bench BM_AnalyseCombinations, BM_PairLoopOnly)")


if __name__ == "__main__":
    main()
