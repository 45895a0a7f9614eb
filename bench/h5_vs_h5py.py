#!/usr/bin/python3
"""Reads the same 4096 x 4096 float64 and float32 files with our reader (h5_read_bench) and
with h5py into numpy, in one run, and prints the ratio ours / h5py (median times).

Usage: /usr/bin/python3 bench/h5_vs_h5py.py [build/bin] [--repetitions N]

Both sides open the file and read dataset "data" whole, from the page cache, into float64
(ours always gives doubles; h5py is asked for float64, so the library converts float32 on both
sides). The ratio is given against h5py's read_direct into a new float64 numpy array (its
fastest path) and against the usual dset[()] (dset.astype("f8")[()] for float32). The script
checks that both sides read the same values.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

import h5py
import numpy as np

SIDE = 4096


def read_index(f):
    d = f["data"]
    if d.dtype == np.float64:
        return d[()]
    return d.astype(np.float64)[()]


def read_direct(f):
    d = f["data"]
    a = np.empty(d.shape, dtype=np.float64)
    d.read_direct(a)
    return a


def check_same(bindir, path):
    """Our values (dumped by h5_probe) against h5py's float64 reads of the same file."""
    dump = path + ".ours"
    subprocess.run([os.path.join(bindir, "h5_probe"), "read", path, "/data", dump],
                   check=True, stdout=subprocess.DEVNULL)
    ours = np.fromfile(dump, dtype=np.float64).reshape(SIDE, SIDE)
    os.remove(dump)
    with h5py.File(path, "r") as f:
        for read in (read_direct, read_index):
            theirs = read(f)
            if theirs.dtype != np.float64 or not np.array_equal(ours, theirs):
                return False
    return True


def h5py_times(path, repetitions, read=read_direct):
    times = []
    for _ in range(repetitions):
        t0 = time.perf_counter()
        with h5py.File(path, "r") as f:
            a = read(f)
        times.append(time.perf_counter() - t0)
        assert a.shape == (SIDE, SIDE)
    return times


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bindir", nargs="?", default="build/bin")
    parser.add_argument("--repetitions", type=int, default=15)
    args = parser.parse_args()
    bench = os.path.join(args.bindir, "h5_read_bench")
    writer = os.path.join(args.bindir, "h5_writer")

    with tempfile.TemporaryDirectory(prefix="sorvan_h5_bench_") as d:
        for t in ("f64", "f32"):
            subprocess.run([writer, "matrix", os.path.join(d, t + ".h5"), t, str(SIDE),
                            str(SIDE)], check=True)
        out = os.path.join(d, "ours.json")
        env = dict(os.environ, SORVAN_H5_BENCH_DIR=d)
        # Warm the page cache for both sides.
        for t in ("f64", "f32"):
            h5py_times(os.path.join(d, t + ".h5"), 2)
        subprocess.run([bench, "--benchmark_repetitions=%d" % args.repetitions,
                        "--benchmark_out=" + out, "--benchmark_out_format=json"],
                       env=env, check=True, stderr=subprocess.DEVNULL)
        with open(out) as f:
            report = json.load(f)
        ours = {}
        for b in report["benchmarks"]:
            if b.get("run_type") == "iteration":
                name = b["run_name"].split("/")[0].replace("BM_", "").replace("Read", "").lower()
                ours.setdefault(name, []).append(b["real_time"] / 1000.0)
        # read_direct is h5py's fastest path; dset[()] is the usual one (much slower with
        # h5py 3.7 on HDF5 1.10.8).
        print("%-6s %10s %16s %8s %14s %8s" % ("data", "ours ms", "read_direct ms", "ratio",
                                              "dset[()] ms", "ratio"))
        if "rawf64" in ours:
            print("(one H5Dread of f64 into a fresh buffer, no ndarray: %.2f ms)"
                  % (statistics.median(ours["rawf64"]) * 1e3))
        same = True
        for t in ("f64", "f32"):
            path = os.path.join(d, t + ".h5")
            if not check_same(args.bindir, path):
                print("%-6s RESULTS DIFFER between our reader and h5py" % t)
                same = False
            direct = statistics.median(h5py_times(path, args.repetitions, read_direct))
            index = statistics.median(h5py_times(path, max(3, args.repetitions // 3), read_index))
            mine = statistics.median(ours[t])
            print("%-6s %10.2f %16.2f %8.2f %14.2f %8.2f" % (t, mine * 1e3, direct * 1e3,
                                                         mine / direct, index * 1e3,
                                                         mine / index))
        return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
