#!/usr/bin/python3
"""Loading the 1,651 magnetic space groups, side by side with spglib reading its own database.

spglib's share is every group's operations (get_magnetic_symmetry_from_database) and labels
(get_magnetic_spacegroup_type), best of several rounds of process CPU time. With the path of the
magneticspacegroups_load benchmark (a Release build), the table's load is timed in the same run,
the two alternating, and the ratio is printed. The table makes each group at its first use, so its
load alone does less than spglib's share; BM_LoadAndUseEveryMagneticSpaceGroup takes every group
once (operations, Wyckoff positions and OG operators), the like of spglib's work.

    /usr/bin/python3 bench/magneticspacegroups_load_spglib.py [build-rel/bench/magneticspacegroups_load]
"""
import json
import subprocess
import sys
import time

import spglib


def spglib_ms():
    start = time.process_time()
    for uni in range(1, 1652):
        spglib.get_magnetic_symmetry_from_database(uni)
        spglib.get_magnetic_spacegroup_type(uni)
    return 1e3 * (time.process_time() - start)


def table_ms(binary):
    out = subprocess.run([binary, "--benchmark_filter=BM_(Load|Construct|LoadAndUseEvery)MagneticSpaceGroup",
                          "--benchmark_repetitions=3", "--benchmark_format=json"],
                         check=True, capture_output=True, text=True).stdout
    best = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") == "iteration":
            name = b["run_name"]
            best[name] = min(best.get(name, float("inf")), b["cpu_time"])
    return best


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else None
    peer, ours = float("inf"), {}
    for _ in range(5):
        peer = min(peer, min(spglib_ms() for _ in range(3)))
        if binary:
            for name, ms in table_ms(binary).items():
                ours[name] = min(ours.get(name, float("inf")), ms)
    print(f"spglib {spglib.__version__}, 1651 groups: {peer:.1f} ms")
    for name, ms in sorted(ours.items()):
        print(f"{name}: {ms:.1f} ms, ratio to spglib {ms / peer:.2f}")


if __name__ == "__main__":
    main()
