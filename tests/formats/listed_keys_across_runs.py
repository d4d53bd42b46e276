#!/usr/bin/python3
"""The table key of a CIF of listed operations and no symbol, for the groups the table holds under two keys,
and the sample file saved from it, in separate processes: QHash's order changes with QT_HASH_SEED (and from
run to run without it), so a key or a file that came from a hash's order would differ between runs.

usage: listed_keys_across_runs.py <test_formats>
"""
import os
import subprocess
import sys
import tempfile

CASE = "--gtest_filter=CifSymmetry.ListedGroupOfTwoKeysIsGivenItsStandardKeyInAnyOrder"
SEEDS = [None, None, "0", "1", "4242", "987654321"]  # None: no seed set, a random one per process


def run(program, seed, folder):
    env = dict(os.environ, QUORVEX_LISTED_KEYS_DIR=folder, QT_QPA_PLATFORM="offscreen")
    env.pop("QT_HASH_SEED", None)
    if seed is not None:
        env["QT_HASH_SEED"] = seed
    done = subprocess.run([program, CASE], env=env, capture_output=True, text=True)
    if done.returncode != 0:
        print(done.stdout[-4000:], done.stderr[-4000:])
        return None
    files = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            files[name] = f.read()
    return files


def main():
    program = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory(prefix="quorvex-listed-keys-") as out:
        runs = []
        for i, seed in enumerate(SEEDS):
            folder = os.path.join(out, str(i))
            os.mkdir(folder)
            files = run(program, seed, folder)
            if files is None:
                failures.append(f"the case failed with QT_HASH_SEED={seed}")
                continue
            runs.append((seed, files))
        if runs:
            first_seed, first = runs[0]
            # Seven groups in two orders each.
            if len(first) != 14:
                failures.append(f"{len(first)} saved files, expected 14: {sorted(first)}")
            for name, text in first.items():
                # The file keeps an origin choice apart from the symbol: Ccce_OC2 is "Ccce", origin 2.
                key = name.split(".")[0]
                base, _, origin = key.partition("_OC")
                named = f'spaceGroup="{base}"' + (f' originChoice="{origin}"' if origin else "")
                if named.encode() not in text:
                    failures.append(f"{name}: the saved file does not name the group {key}")
            for seed, files in runs[1:]:
                if sorted(files) != sorted(first):
                    failures.append(f"QT_HASH_SEED={seed}: files {sorted(files)}, first run {sorted(first)}")
                for name in files:
                    if name in first and files[name] != first[name]:
                        failures.append(f"{name}: QT_HASH_SEED={seed} saved other bytes than QT_HASH_SEED={first_seed}")
    for f in failures:
        print("FAILED: " + f)
    print(f"{len(SEEDS)} runs, {len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
