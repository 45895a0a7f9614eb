#!/usr/bin/python3
"""Peak memory and time of reading large chunked datasets and a large variable-length
attribute, our reader (h5_probe) against h5py (the peer), on the same files, in one run.

Usage: /usr/bin/python3 bench/h5_memory_vs_h5py.py [build/bin] [--only NAME ...] [--repeat N]

Each read runs in a process of its own, N times on each side (5 by default), alternating;
the figures are the medians. "peak" is the process's highest resident size during the read
minus its resident size just before it (MiB). Both sides read into float64: ours into its
ndarray, h5py with read_direct into a new float64 numpy array. The script checks that the two
sums of the values agree in every run. A ratio is ours / h5py's (below 1: we use less or are
faster).
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

import h5py
import numpy as np

# name: (shape, chunk shape or None, gzip)
DATASETS = {
    "contiguous": ((4096, 4096), None, False),
    "one_chunk": ((4096, 4096), (4096, 4096), False),
    "one_chunk_gzip": ((4096, 4096), (4096, 4096), True),
    "rows3000": ((6000, 2800), (3000, 2800), False),
    "rows3000_gzip": ((6000, 2800), (3000, 2800), True),
}
VLEN_LENGTH = 20_000_000

H5PY_READ = r"""
import json, sys, time
import h5py, numpy as np
def status(key):
    for line in open("/proc/self/status"):
        if line.startswith(key + ":"):
            return float(line.split()[1]) / 1024.0
path, name, attr = sys.argv[1], sys.argv[2], sys.argv[3]
with h5py.File(path, "r") as f:
    d = f[name]
    base = status("VmRSS")
    t0 = time.perf_counter()
    if attr:
        v = d.attrs[attr]
        seconds = time.perf_counter() - t0
        total = float(sum(float(np.sum(e)) for e in v))
    else:
        a = np.empty(d.shape, dtype=np.float64)
        d.read_direct(a)
        seconds = time.perf_counter() - t0
        total = float(np.sum(a))
    print(json.dumps({"seconds": seconds, "peak_mib": status("VmHWM") - base, "sum": total}))
"""


def write_files(d):
    paths = {}
    for name, (shape, chunks, gzip) in DATASETS.items():
        path = os.path.join(d, name + ".h5")
        values = np.arange(shape[0] * shape[1], dtype=np.float64).reshape(shape)
        with h5py.File(path, "w") as f:
            f.create_dataset("data", data=values, chunks=chunks,
                             compression="gzip" if gzip else None,
                             compression_opts=1 if gzip else None)
        paths[name] = path
    path = os.path.join(d, "vlen_attr.h5")
    with h5py.File(path, "w") as f:
        holder = f.create_dataset("holder", data=np.zeros(2))
        seq = np.empty(1, dtype=object)
        seq[0] = np.arange(VLEN_LENGTH, dtype=np.float64)
        holder.attrs.create("v", data=seq, dtype=h5py.vlen_dtype(np.float64))
    paths["vlen_attr"] = path
    return paths


def ours(bindir, *args):
    out = subprocess.run([os.path.join(bindir, "h5_probe"), *args], capture_output=True,
                         text=True, timeout=600)
    return json.loads(out.stdout.strip().splitlines()[-1])


def theirs(path, name, attr=""):
    out = subprocess.run([sys.executable, "-c", H5PY_READ, path, name, attr],
                         capture_output=True, text=True, timeout=600, check=True)
    return json.loads(out.stdout.strip().splitlines()[-1])


def repeated(count, run):
    """Runs each side `count` times, alternating; the runs of each side as lists."""
    ours_runs, theirs_runs = [], []
    for _ in range(count):
        a, b = run()
        ours_runs.append(a)
        theirs_runs.append(b)
    return ours_runs, theirs_runs


def median(runs, key):
    return statistics.median(r[key] for r in runs)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bindir", nargs="?", default="build/bin")
    parser.add_argument("--only", nargs="*", default=None)
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    failures = 0
    with tempfile.TemporaryDirectory(prefix="sorvan_h5_memory_") as d:
        paths = write_files(d)
        print("medians of %d runs per side" % args.repeat)
        print("%-16s %9s %10s %10s %7s %9s %9s %7s" % ("file", "array MiB", "ours peak",
                                                     "h5py peak", "ratio", "ours s",
                                                     "h5py s", "ratio"))
        for name in DATASETS:
            if args.only and name not in args.only:
                continue
            a_runs, b_runs = repeated(args.repeat, lambda: (
                ours(args.bindir, "read", paths[name], "/data"), theirs(paths[name], "data")))
            errors = [a["error"] for a in a_runs if "error" in a]
            if errors:
                print("%-16s ours failed: %s" % (name, errors[0]))
                failures += 1
                continue
            differ = [(a["sum"], b["sum"]) for a, b in zip(a_runs, b_runs)
                      if a["sum"] != b["sum"] and abs(a["sum"] - b["sum"]) > 1e-9 * abs(b["sum"])]
            if differ:
                print("%-16s RESULTS DIFFER: ours %r, h5py %r" % (name, differ[0][0],
                                                                  differ[0][1]))
                failures += 1
            ours_peak, h5py_peak = median(a_runs, "peak_mib"), median(b_runs, "peak_mib")
            ours_s, h5py_s = median(a_runs, "seconds"), median(b_runs, "seconds")
            print("%-16s %9.1f %10.1f %10.1f %7.2f %9.3f %9.3f %7.2f" % (
                name, a_runs[0]["array_mib"], ours_peak, h5py_peak,
                ours_peak / max(h5py_peak, 1e-9), ours_s, h5py_s, ours_s / h5py_s))
        if not args.only or "vlen_attr" in args.only:
            a_runs, b_runs = repeated(args.repeat, lambda: (
                ours(args.bindir, "attr", paths["vlen_attr"], "/holder", "v"),
                theirs(paths["vlen_attr"], "holder", "v")))
            outcomes = sorted(set(a["outcome"] for a in a_runs))
            print("vlen attribute of %d doubles (%.1f MiB of contents):" % (
                VLEN_LENGTH, VLEN_LENGTH * 8 / 1048576))
            print("  ours: peak %.1f MiB, %.3f s, %s" % (
                median(a_runs, "peak_mib"), median(a_runs, "seconds"), "; ".join(outcomes)))
            print("  h5py: peak %.1f MiB, %.3f s, read" % (median(b_runs, "peak_mib"),
                                                          median(b_runs, "seconds")))
            if outcomes == ["read"]:
                counts = set(a["values"] for a in a_runs)
                if counts != {VLEN_LENGTH}:
                    print("  VALUE COUNTS DIFFER: ours %r, h5py %d" % (sorted(counts),
                                                                      VLEN_LENGTH))
                    failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
