#!/usr/bin/python3
"""Reads the same 4096 x 4096 float64 and float32 files with our reader (h5_read_bench) and
with h5py into numpy, in one run, and prints the ratios ours / h5py (median times).

Usage: /usr/bin/python3 bench/h5_vs_h5py.py [build/bin] [--repetitions N]

Both sides open the file and read dataset "data" whole, from the page cache. Ours always gives
float64. h5py is timed two ways: with read_direct into a new numpy array (its fastest path) and
with the usual dset[()]. For float32 it is timed twice: asked for float64 like ours (the
library converts on both sides: dset.astype("f8")[()], read_direct into float64), and as a user
of h5py reads float32, into float32 (no conversion, half the bytes). The script checks that
both sides read the same values.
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


def read_index_native(f):
    return f["data"][()]


def read_direct_native(f):
    d = f["data"]
    a = np.empty(d.shape, dtype=d.dtype)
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
        # float32 widens to float64 exactly.
        if not np.array_equal(ours, read_direct_native(f).astype(np.float64)):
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
        print("%-18s %8s %16s %18s %12s %14s" % (
            "data (h5py reads)", "ours ms", "read_direct ms", "ours/read_direct",
            "dset[()] ms", "ours/dset[()]"))
        if "rawf64" in ours:
            print("(one H5Dread of f64 into a fresh buffer, no ndarray: %.2f ms)"
                  % (statistics.median(ours["rawf64"]) * 1e3))
        same = True
        for t in ("f64", "f32"):
            path = os.path.join(d, t + ".h5")
            if not check_same(args.bindir, path):
                print("%-18s RESULTS DIFFER between our reader and h5py" % t)
                same = False
            mine = statistics.median(ours[t])
            sides = [("as f64", read_direct, read_index)]
            if t == "f32":
                sides.append(("as f32", read_direct_native, read_index_native))
            for label, direct_read, index_read in sides:
                direct = statistics.median(h5py_times(path, args.repetitions, direct_read))
                index = statistics.median(
                    h5py_times(path, max(3, args.repetitions // 3), index_read))
                print("%-18s %8.2f %16.2f %18.2f %12.2f %14.2f" % (
                    "%s (%s)" % (t, label), mine * 1e3, direct * 1e3, mine / direct,
                    index * 1e3, mine / index))
        print("ratios: our median time over h5py's for the same file; \"as f32\": h5py "
              "returns float32, ours float64")
        return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
