#!/usr/bin/python3
"""Runs tavrix_bench and the same operations in numpy in one run; prints time ratios.

Usage: /usr/bin/python3 bench/tavrix_vs_numpy.py [path/to/tavrix_bench] [--repetitions N]
       [--rounds N] [--tunables GLIBC_TUNABLES] [--skip-default] [--only NAME,...]

The ratio is tavrix time / numpy time (median of the repetitions); below 1.0 tavrix is
faster. Both sides run on the same data: tavrix_bench writes its inputs and its results
(--tavrix_dump), numpy reads the inputs, and every result is checked against numpy's before
anything is timed.

Each operation is timed twice. The headline ("same allocator") runs both processes with the
same glibc allocator settings (--tunables), which keep freed memory for reuse and give large
blocks huge pages: otherwise numpy pays this machine's slow 4 KiB page faults for every
temporary while tavrix's large arrays come from huge pages. The second figure ("default") runs both with the environment as
it is. With --rounds N each operation is timed N times over, alternating the two sides, and
the median of the N ratios is shown (the times are medians too). Reductions also show the bandwidth they reach (input bytes per second) beside a plain
memory copy of the same size.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import timeit

import numpy as np

# Freed memory is kept for reuse, and blocks above the largest mmap threshold glibc accepts
# (32 MiB), which are still fresh mappings, get transparent huge pages as tavrix's own do.
TUNABLES = ("glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=4294967296:"
            "glibc.malloc.top_pad=67108864:glibc.malloc.hugetlb=1")
BYTES = 4096 * 4096 * 8


def load(folder, name):
    shapes = {}
    with open(os.path.join(folder, "manifest.txt")) as f:
        for line in f:
            parts = line.split()
            shapes[parts[0]] = tuple(int(e) for e in parts[1:])
    return np.fromfile(os.path.join(folder, name + ".f64"), dtype=np.float64).reshape(
        shapes[name])


def normalise(a):
    lo = np.nanmin(a)
    hi = np.nanmax(a)
    return (a - lo) / (hi - lo)


# name in tavrix_bench, label, inputs, numpy operation, bytes read for a GB/s column (0: none),
# tavrix results to compare with numpy's (one per result of the operation; none: no check).
CASES = [
    ("BM_memcpy", "memory copy 128 MiB", ["square"], lambda a: np.copyto(DST, a), BYTES, None),
    ("BM_sum/0", "sum axis 0 (mean x n)", ["square"], lambda a: np.sum(a, axis=0), BYTES,
     ["sum0"]),
    ("BM_sum/1", "sum axis 1 (mean x n)", ["square"], lambda a: np.sum(a, axis=1), BYTES,
     ["sum1"]),
    ("BM_mean/0", "mean axis 0", ["square"], lambda a: np.mean(a, axis=0), BYTES, ["mean0"]),
    ("BM_mean/1", "mean axis 1", ["square"], lambda a: np.mean(a, axis=1), BYTES, ["mean1"]),
    ("BM_nanmax", "nanmax all", ["square"], np.nanmax, BYTES, ["nanmax"]),
    ("BM_normalize", "normalise", ["square"], normalise, 0, ["normalize"]),
    ("BM_histogram30", "histogram 30 bins, 16M", ["values"],
     lambda v: np.histogram(v, bins=30), 0, ["hist", "edges"]),
    ("BM_add_broadcast", "add 4096x4096 + 4096", ["square", "row"], lambda a, r: a + r, 0,
     ["add"]),
    ("BM_rfft", "rfft 2^20", ["x1"], lambda x: np.fft.rfft(x).real, 0, ["rfft"]),
    ("BM_rfft2", "rfft2 2048x2048", ["x2"], lambda x: np.fft.rfft2(x).real, 0, ["rfft2"]),
]
DST = None


def case(name):
    for c in CASES:
        if c[0] == name:
            return c
    raise KeyError(name)


def time_numpy(fn, repetitions):
    for _ in range(3):  # warm up: first touches of fresh memory are slow
        fn()
    timer = timeit.Timer(fn)
    number, elapsed = timer.autorange()
    number = max(1, int(number * 0.3 / max(elapsed, 1e-9)))
    runs = timer.repeat(repeat=repetitions, number=number)
    return statistics.median(r / number for r in runs)


def numpy_worker(name, folder, repetitions):
    """Runs in a child process so that it gets the allocator settings of its environment."""
    global DST
    _, _, inputs, op, _, _ = case(name)
    args = [load(folder, i) for i in inputs]
    if name == "BM_memcpy":
        DST = np.empty_like(args[0])
    print(json.dumps(time_numpy(lambda: op(*args), repetitions)))


def time_numpy_in_child(name, folder, repetitions, env):
    out = subprocess.run(
        [sys.executable, os.path.abspath(__file__), "--numpy-case", name, "--data", folder,
         "--repetitions", str(repetitions)],
        check=True, capture_output=True, text=True, env=env).stdout
    return float(out.strip().splitlines()[-1])


def time_tavrix(binary, name, repetitions, env):
    """Median real time of one benchmark of tavrix_bench, in seconds."""
    # Names run on as "BM_sum/0/min_warmup_time:0.200/real_time": anchor both ends of the
    # given part, so that BM_sum/0 does not also select BM_sum/1.
    pattern = "^" + name + "/"
    out = subprocess.run(
        [binary, "--benchmark_format=json", f"--benchmark_filter={pattern}",
         f"--benchmark_repetitions={repetitions}", "--benchmark_report_aggregates_only=true",
         "--benchmark_min_time=0.3"],
        check=True, capture_output=True, text=True, env=env).stdout
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
            return b["real_time"] * unit
    raise RuntimeError(f"{name}: no result from {binary}")


def difference(got, want):
    """Largest difference relative to the largest magnitude of numpy's result."""
    got = np.asarray(got, dtype=np.float64)
    want = np.asarray(want, dtype=np.float64)
    if got.shape != want.shape:
        return float("inf")
    scale = max(1.0, float(np.max(np.abs(want)))) if want.size else 1.0
    return float(np.max(np.abs(got - want))) / scale if want.size else 0.0


def check_results(folder):
    """Compares every tavrix result with numpy's on the same input; returns {name: text}."""
    tolerance = 1e-12
    verdicts = {}
    failed = False
    for name, _, inputs, op, _, outputs in CASES:
        if outputs is None:
            verdicts[name] = "n/a"
            continue
        args = [load(folder, i) for i in inputs]
        want = op(*args)
        want = list(want) if isinstance(want, tuple) else [want]
        worst = 0.0
        texts = []
        for out, w in zip(outputs, want):
            got = load(folder, out)
            if out == "hist":
                # Values within rounding of a bin edge may fall on either side of it.
                moved = int(np.sum(np.abs(got - w)))
                ok = got.shape == w.shape and got.sum() == w.sum() and moved <= 16
                texts.append(f"{moved} moved")
                failed |= not ok
                if not ok:
                    print(f"MISMATCH {name}: counts {got} against {w}")
                continue
            d = difference(got, w)
            worst = max(worst, d)
            if not d <= tolerance:
                failed = True
                print(f"MISMATCH {name} ({out}): relative difference {d:.3g}")
        texts.insert(0, f"{worst:.0e}" if worst else "exact")
        verdicts[name] = ", ".join(texts)
    return verdicts, failed


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("binary", nargs="?",
                        default=os.path.join(here, "..", "build", "bin", "tavrix_bench"))
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--tunables", default=TUNABLES,
                        help="GLIBC_TUNABLES of both processes for the headline figure")
    parser.add_argument("--skip-default", action="store_true",
                        help="time only under the same allocator settings")
    parser.add_argument("--only", help="time only these benchmarks (names of tavrix_bench)")
    parser.add_argument("--numpy-case", help=argparse.SUPPRESS)
    parser.add_argument("--data", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.numpy_case:
        numpy_worker(args.numpy_case, args.data, args.repetitions)
        return 0

    print(f"numpy {np.__version__}; tavrix_bench: {args.binary}", flush=True)
    plain = {k: v for k, v in os.environ.items() if k != "GLIBC_TUNABLES"}
    same = dict(plain, GLIBC_TUNABLES=args.tunables)
    settings = [("same", same)] + ([] if args.skip_default else [("default", plain)])

    with tempfile.TemporaryDirectory(prefix="tavrix_vs_numpy_") as folder:
        subprocess.run([args.binary, f"--tavrix_dump={folder}"], check=True)
        verdicts, failed = check_results(folder)
        rows = []
        # Each operation is timed on both sides back to back, so that a change in the load of
        # a shared machine hits both alike.
        chosen = args.only.split(",") if args.only else [c[0] for c in CASES]
        for name, label, _, _, nbytes, _ in (case(n) for n in chosen):
            runs = {s: [] for s, _ in settings}
            for _ in range(args.rounds):
                for setting, env in settings:
                    runs[setting].append(
                        (time_tavrix(args.binary, name, args.repetitions, env),
                         time_numpy_in_child(name, folder, args.repetitions, env)))
            times = {s: (statistics.median(t for t, _ in r), statistics.median(n for _, n in r),
                         statistics.median(t / n for t, n in r)) for s, r in runs.items()}
            rows.append((name, label, nbytes, times))

    print(f"\nsame allocator settings for both (headline): GLIBC_TUNABLES={args.tunables}")
    print(f"medians of {args.rounds} round(s) of {args.repetitions} repetitions")
    header = f"{'operation':<26}{'tavrix ms':>11}{'numpy ms':>11}{'ratio':>8}"
    if not args.skip_default:
        header += f"{'default: tavrix':>17}{'numpy':>9}{'ratio':>8}"
    header += f"{'tavrix GB/s':>13}{'numpy GB/s':>12}  agreement"
    print(header)
    worst = {s: 0.0 for s, _ in settings}
    for name, label, nbytes, times in rows:
        line = f"{label:<26}"
        for setting, _ in settings:
            t, n, ratio = times[setting]
            if name != "BM_memcpy":
                worst[setting] = max(worst[setting], ratio)
            width = (11, 11, 8) if setting == "same" else (17, 9, 8)
            line += f"{t * 1e3:>{width[0]}.2f}{n * 1e3:>{width[1]}.2f}{ratio:>{width[2]}.2f}"
        t, n, _ = times["same"]
        line += f"{nbytes / t / 1e9:>13.1f}{nbytes / n / 1e9:>12.1f}" if nbytes else " " * 25
        print(f"{line}  {verdicts[name]}")
    print("worst ratio (memory copy excluded): "
          + ", ".join(f"{s} {w:.2f}" for s, w in worst.items()))
    print("sum: tavrix has no sum export; it is mean over the axis times the axis length.")
    print("numpy: mean/sum are np.mean/np.sum (numpy's mean keeps NaN; tavrix's skips it),")
    print("normalise is (a - nanmin) / (nanmax - nanmin), rfft/rfft2 take .real of the result.")
    print("agreement: largest difference from numpy relative to numpy's largest magnitude;")
    print("histogram: counts that moved to a neighbouring bin (edges within rounding).")
    if failed:
        print("FAILED: tavrix and numpy disagree (see MISMATCH lines above)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
