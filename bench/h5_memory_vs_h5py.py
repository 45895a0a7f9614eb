#!/usr/bin/python3
"""Peak memory and time of reading large chunked datasets and a large variable-length
attribute, our reader (h5_probe) against h5py, on the same files, in one run.

Usage: /usr/bin/python3 bench/h5_memory_vs_h5py.py [build/bin] [--only NAME ...]

Each read runs in a process of its own; "peak" is the process's highest resident size during
the read minus its resident size just before it (MiB). Both sides read into float64: ours into
its ndarray, h5py with read_direct into a new float64 numpy array. The script checks that the
two sums of the values agree.
"""
import argparse
import json
import os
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bindir", nargs="?", default="build/bin")
    parser.add_argument("--only", nargs="*", default=None)
    args = parser.parse_args()
    failures = 0
    with tempfile.TemporaryDirectory(prefix="sorvan_h5_memory_") as d:
        paths = write_files(d)
        print("%-16s %9s %10s %10s %7s %9s %9s %7s" % ("file", "array MiB", "ours peak",
                                                     "h5py peak", "ratio", "ours s",
                                                     "h5py s", "ratio"))
        for name in DATASETS:
            if args.only and name not in args.only:
                continue
            a = ours(args.bindir, "read", paths[name], "/data")
            b = theirs(paths[name], "data")
            if "error" in a:
                print("%-16s ours failed: %s" % (name, a["error"]))
                failures += 1
                continue
            if a["sum"] != b["sum"] and abs(a["sum"] - b["sum"]) > 1e-9 * abs(b["sum"]):
                print("%-16s RESULTS DIFFER: ours %r, h5py %r" % (name, a["sum"], b["sum"]))
                failures += 1
            print("%-16s %9.1f %10.1f %10.1f %7.2f %9.3f %9.3f %7.2f" % (
                name, a["array_mib"], a["peak_mib"], b["peak_mib"],
                a["peak_mib"] / max(b["peak_mib"], 1e-9), a["seconds"], b["seconds"],
                a["seconds"] / b["seconds"]))
        if not args.only or "vlen_attr" in args.only:
            a = ours(args.bindir, "attr", paths["vlen_attr"], "/holder", "v")
            b = theirs(paths["vlen_attr"], "holder", "v")
            print("vlen attribute of %d doubles (%.1f MiB of contents):" % (
                VLEN_LENGTH, VLEN_LENGTH * 8 / 1048576))
            print("  ours: peak %.1f MiB, %.3f s, %s" % (a["peak_mib"], a["seconds"],
                                                         a["outcome"]))
            print("  h5py: peak %.1f MiB, %.3f s, read" % (b["peak_mib"], b["seconds"]))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
