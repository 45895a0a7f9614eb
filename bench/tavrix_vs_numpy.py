#!/usr/bin/python3
"""Runs tavrix_bench and the same operations in numpy in one run; prints time ratios.

Usage: /usr/bin/python3 bench/tavrix_vs_numpy.py [path/to/tavrix_bench] [--repetitions N]

The ratio is tavrix time / numpy time (median of the repetitions); below 1.0 tavrix is
faster. Reductions also show the bandwidth they reach (input bytes per second) beside a
plain memory copy of the same size, measured by both sides in the same run.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import timeit

import numpy as np

SIDE = 4096
HIST_VALUES = 1 << 24
FFT1 = 1 << 20
FFT2 = 2048
BYTES = SIDE * SIDE * 8


def numpy_cases():
    rng = np.random.default_rng(1)
    a = rng.standard_normal((SIDE, SIDE))
    row = rng.standard_normal(SIDE)
    values = rng.standard_normal(HIST_VALUES)
    x1 = rng.standard_normal(FFT1)
    x2 = rng.standard_normal((FFT2, FFT2))
    dst = np.empty_like(a)

    def normalise():
        lo = np.nanmin(a)
        hi = np.nanmax(a)
        return (a - lo) / (hi - lo)

    # name in tavrix_bench, numpy callable, bytes read for a GB/s column (0: none)
    return [
        ("BM_memcpy", lambda: np.copyto(dst, a), BYTES),
        ("BM_sum/0", lambda: np.sum(a, axis=0), BYTES),
        ("BM_sum/1", lambda: np.sum(a, axis=1), BYTES),
        ("BM_mean/0", lambda: np.mean(a, axis=0), BYTES),
        ("BM_mean/1", lambda: np.mean(a, axis=1), BYTES),
        ("BM_nanmax", lambda: np.nanmax(a), BYTES),
        ("BM_normalize", normalise, 0),
        ("BM_histogram30", lambda: np.histogram(values, bins=30), 0),
        ("BM_add_broadcast", lambda: a + row, 0),
        ("BM_rfft", lambda: np.fft.rfft(x1).real, 0),
        ("BM_rfft2", lambda: np.fft.rfft2(x2).real, 0),
    ]


LABELS = {
    "BM_memcpy": "memory copy 128 MiB",
    "BM_sum/0": "sum axis 0 (mean x n)",
    "BM_sum/1": "sum axis 1 (mean x n)",
    "BM_mean/0": "mean axis 0",
    "BM_mean/1": "mean axis 1",
    "BM_nanmax": "nanmax all",
    "BM_normalize": "normalise",
    "BM_histogram30": "histogram 30 bins, 16M",
    "BM_add_broadcast": "add 4096x4096 + 4096",
    "BM_rfft": "rfft 2^20",
    "BM_rfft2": "rfft2 2048x2048",
}


def time_numpy(fn, repetitions):
    for _ in range(3):  # warm up: first touches of fresh memory are slow
        fn()
    timer = timeit.Timer(fn)
    number, elapsed = timer.autorange()
    number = max(1, int(number * 0.3 / max(elapsed, 1e-9)))
    runs = timer.repeat(repeat=repetitions, number=number)
    return statistics.median(r / number for r in runs)


def time_tavrix(binary, name, repetitions):
    """Median real time of one benchmark of tavrix_bench, in seconds."""
    # Names run on as "BM_sum/0/min_warmup_time:0.200/real_time": anchor both ends of the
    # given part, so that BM_sum/0 does not also select BM_sum/1.
    pattern = "^" + name + "/"
    out = subprocess.run(
        [binary, "--benchmark_format=json", f"--benchmark_filter={pattern}",
         f"--benchmark_repetitions={repetitions}", "--benchmark_report_aggregates_only=true",
         "--benchmark_min_time=0.3"],
        check=True, capture_output=True, text=True).stdout
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
            return b["real_time"] * unit
    raise RuntimeError(f"{name}: no result from {binary}")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("binary", nargs="?",
                        default=os.path.join(here, "..", "build", "bin", "tavrix_bench"))
    parser.add_argument("--repetitions", type=int, default=5)
    args = parser.parse_args()

    print(f"numpy {np.__version__}; tavrix_bench: {args.binary}", flush=True)
    rows = []
    # Each operation is timed on both sides back to back, so that a change in the load of a
    # shared machine hits both alike.
    for name, fn, nbytes in numpy_cases():
        t = time_tavrix(args.binary, name, args.repetitions)
        rows.append((name, t, time_numpy(fn, args.repetitions), nbytes))

    print(f"{'operation':<26}{'tavrix ms':>11}{'numpy ms':>11}{'ratio':>8}"
          f"{'tavrix GB/s':>13}{'numpy GB/s':>12}")
    worst = 0.0
    for name, t, n, nbytes in rows:
        ratio = t / n
        if name != "BM_memcpy":
            worst = max(worst, ratio)
        bw = f"{nbytes / t / 1e9:>13.1f}{nbytes / n / 1e9:>12.1f}" if nbytes else ""
        print(f"{LABELS[name]:<26}{t * 1e3:>11.2f}{n * 1e3:>11.2f}{ratio:>8.2f}{bw}")
    print(f"worst ratio (memory copy excluded): {worst:.2f}")
    print("sum: tavrix has no sum export; it is mean over the axis times the axis length.")
    print("numpy: mean/sum are np.mean/np.sum (numpy's mean keeps NaN; tavrix's skips it),")
    print("normalise is (a - nanmin) / (nanmax - nanmin), rfft/rfft2 take .real of the result.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
