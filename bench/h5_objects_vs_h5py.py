#!/usr/bin/python3
"""Files with many objects, our reader (h5_probe) against h5py (the peer) doing the same work on
the same file, in one run: a dataset with many attributes (opened with the names of its
attributes, then each attribute read by name) and a root group with many datasets (the names of
its members in name order with the kind of each, then each dataset opened with its shape and
attribute names).

Usage: /usr/bin/python3 bench/h5_objects_vs_h5py.py [build/bin] [--attributes N]
           [--datasets N] [--timeout S] [--repeat N]

Each side runs in a fresh process of its own (h5py measured in the process that wrote the file
finds the library's memory pools warm from the writing), and on both sides the clock starts
once the file is open. Our reader lists a group's members and
their kinds in one go when it opens the group; h5py does the same with one iteration over the
links in name order and an object-info call per link (its only way to a link's kind). Both
kinds of file are written twice: in the library's default (oldest) format, as h5py writes by
default, and in the latest format (dense attribute storage, indexed groups). The script checks
that both sides list the same number of names with the same first and last in every run. Each
measurement is repeated (5 times by default, the two sides alternating) and the medians are
printed; a ratio is ours / h5py's (below 1: we are faster).
"""
import argparse
import json
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

import h5py
import numpy as np


def names(n, seed):
    # Not in creation order, so that the listing order is the library's name order.
    rng = random.Random(seed)
    out = ["n%06d_%s" % (rng.randrange(10 ** 6), "abcdefgh"[i % 8]) for i in range(n)]
    return list(dict.fromkeys(out))


def write_attrs(path, n, libver):
    with h5py.File(path, "w", libver=libver) as f:
        d = f.create_dataset("holder", data=np.arange(3.0))
        for i, name in enumerate(names(n, 1)):
            if i % 3 == 0:
                d.attrs[name] = np.int32(i)
            elif i % 3 == 1:
                d.attrs[name] = float(i) / 4
            else:
                d.attrs[name] = "text %d" % i


def write_datasets(path, n, libver):
    with h5py.File(path, "w", libver=libver) as f:
        for i, name in enumerate(names(n, 2)):
            d = f.create_dataset(name, data=np.array([float(i)]))
            d.attrs["units"] = "V"


def h5py_attrs(path):
    with h5py.File(path, "r") as f:
        t0 = time.perf_counter()
        d = f["holder"]
        listed = list(d.attrs)
        t1 = time.perf_counter()
        for name in listed:
            d.attrs[name]
        t2 = time.perf_counter()
    return {"list_seconds": t1 - t0, "read_seconds": t2 - t1, "names": len(listed),
            "first": listed[0], "last": listed[-1]}


def h5py_walk(path):
    with h5py.File(path, "r") as f:
        t0 = time.perf_counter()
        members = []
        f.id.links.iterate(lambda name: members.append(name), idx_type=h5py.h5.INDEX_NAME)
        datasets = [name.decode() for name in members
                    if h5py.h5o.get_info(f.id, name).type == h5py.h5o.TYPE_DATASET]
        t1 = time.perf_counter()
        for name in datasets:
            obj = f[name]
            obj.shape
            list(obj.attrs)
        t2 = time.perf_counter()
    return {"list_seconds": t1 - t0, "seconds": t2 - t0, "datasets": len(datasets),
            "first": datasets[0], "last": datasets[-1]}


def theirs(timeout, mode, path):
    """h5py's side in a process of its own."""
    try:
        out = subprocess.run([sys.executable, os.path.abspath(__file__), "--peer", mode, path],
                             capture_output=True, text=True, timeout=timeout, check=True)
    except subprocess.TimeoutExpired:
        return None
    return json.loads(out.stdout.strip().splitlines()[-1])


def ours(bindir, timeout, *args):
    try:
        out = subprocess.run([os.path.join(bindir, "h5_probe"), *args], capture_output=True,
                             text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None
    return json.loads(out.stdout.strip().splitlines()[-1])


def measured(args, mode, path, *probe_args):
    """Both sides `repeat` times, alternating; None when a run did not finish."""
    runs = []
    for _ in range(args.repeat):
        b = theirs(args.timeout, mode, path)
        a = ours(args.bindir, args.timeout, mode, path, *probe_args)
        if a is None or b is None:
            return None, "ours" if a is None else "h5py"
        runs.append((a, b))
    return runs, None


def median(values):
    return statistics.median(values)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bindir", nargs="?", default="build/bin")
    parser.add_argument("--attributes", type=int, default=8000)
    parser.add_argument("--datasets", type=int, default=20000)
    parser.add_argument("--timeout", type=float, default=300)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--peer", nargs=2, metavar=("MODE", "FILE"), help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.peer:
        mode, path = args.peer
        print(json.dumps(h5py_attrs(path) if mode == "attrs" else h5py_walk(path)))
        return 0
    failures = 0
    row = "%-28s %10.3f %10.3f %8.2f %10.3f %10.3f %8.2f"
    with tempfile.TemporaryDirectory(prefix="sorvan_h5_objects_") as d:
        print("medians of %d runs per side, seconds" % args.repeat)
        print("%-28s %10s %10s %8s %10s %10s %8s" % ("file", "ours list", "h5py list", "ratio",
                                                     "ours all", "h5py all", "ratio"))
        for libver in ("earliest", "latest"):
            path = os.path.join(d, "attrs_%s.h5" % libver)
            write_attrs(path, args.attributes, libver)
            label = "%d attributes, %s" % (args.attributes, libver)
            runs, late = measured(args, "attrs", path, "/holder")
            if runs is None:
                print("%-28s %s did not finish within %.0f s" % (label, late, args.timeout))
                failures += 1
            else:
                for a, b in runs:
                    if (a["names"], a["first"], a["last"]) != (b["names"], b["first"],
                                                                b["last"]) or a["errors"]:
                        print("%-28s LISTINGS DIFFER: ours %r, h5py %r" % (label, a, b))
                        failures += 1
                        break
                ours_list = median(a["list_seconds"] for a, _ in runs)
                h5py_list = median(b["list_seconds"] for _, b in runs)
                ours_all = median(a["list_seconds"] + a["read_seconds"] for a, _ in runs)
                h5py_all = median(b["list_seconds"] + b["read_seconds"] for _, b in runs)
                print(row % (label, ours_list, h5py_list, ours_list / h5py_list, ours_all,
                             h5py_all, ours_all / h5py_all))

            path = os.path.join(d, "datasets_%s.h5" % libver)
            write_datasets(path, args.datasets, libver)
            label = "%d datasets, %s" % (args.datasets, libver)
            runs, late = measured(args, "walk", path)
            if runs is None:
                print("%-28s %s did not finish within %.0f s" % (label, late, args.timeout))
                failures += 1
            else:
                for a, b in runs:
                    if (a["datasets"], a["first"], a["last"]) != (b["datasets"], b["first"],
                                                                  b["last"]):
                        print("%-28s LISTINGS DIFFER: ours %r, h5py %r" % (label, a, b))
                        failures += 1
                        break
                ours_list = median(a["list_seconds"] for a, _ in runs)
                h5py_list = median(b["list_seconds"] for _, b in runs)
                ours_all = median(a["seconds"] for a, _ in runs)
                h5py_all = median(b["seconds"] for _, b in runs)
                print(row % (label, ours_list, h5py_list, ours_list / h5py_list, ours_all,
                             h5py_all, ours_all / h5py_all))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
