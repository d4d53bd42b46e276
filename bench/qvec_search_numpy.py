#!/usr/bin/python3
"""The propagation-vector search of bench/bench_qvec_search written with numpy, to compare CPU times.

The same problem: a primitive orthorhombic cell 5 x 6 x 7 A, neutrons of 2.4 A, a pattern from 5 to 70
degrees in steps of 0.02, the first ten satellites of q = (0.3 0 0.2) between 6 and 69 degrees picked at
their positions rounded to 1e-6 (tests/tools/powder/satellite_fixture.h). The same algorithm:

  * the search range: the satellites +- 5 % of the full range, the index box ceil(a / d_min + |q|) of the
    pattern's own 2theta_max, the satellites H + q and H - q (one of each pair +-(H + q));
  * the grid (a b c): a from 0 to 0.5, b and c from -0.5 to 0.5, step 0.05 (4,851 start vectors), each
    scored by the sum of squared distances of the picked satellites to their nearest calculated ones;
  * the 20 best distinct scores refined by Levenberg-Marquardt (forward-difference Jacobian, step
    sqrt(eps)|x|) on the matched satellites, matched again after each fit (a new match taken only when it
    lowers its squared residual by more than four times the noise from the median residual) until the
    matches stop changing, at most ten fits; chi-square, errors from the Jacobian, repeats within 0.001
    dropped, results by ascending chi-square.

Scoring is vectorised over chunks of start vectors and over all parent reflections at once.

Run with the system interpreter: /usr/bin/python3 bench/qvec_search_numpy.py [--bench
build-rel/bench/bench_qvec_search] to also run the project's benchmark (a Release build) and print the
ratio of the two CPU times (the smallest of --repeat runs each).
"""

import argparse
import json
import os
import subprocess
import sys
import time

# One thread for numpy's libraries: CPU time is compared, and spinning helper threads only add to it.
for _name in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(_name, "1")

import numpy as np  # noqa: E402

CELL = (5.0, 6.0, 7.0, 90.0, 90.0, 90.0)
WAVELENGTH = 2.4
X_FIRST, X_LAST, X_STEP = 5.0, 70.0, 0.02
Q_TRUE = np.array([0.3, 0.0, 0.2])
PICKED, STEP, KEEP, ROUNDS = 10, 0.05, 20, 10


def reciprocal_metric(cell):
    a, b, c, al, be, ga = cell
    ca, cb, cg = np.cos(np.radians([al, be, ga]))
    g = np.array([[a * a, a * b * cg, a * c * cb], [a * b * cg, b * b, b * c * ca], [a * c * cb, b * c * ca, c * c]])
    return np.linalg.inv(g)


class Satellites:
    """Satellite positions of any q on a range, from the parents of the largest box (the loop's order)."""

    def __init__(self, metric, x_first, x_last, two_theta_max, q_max):
        self.metric, self.x_first, self.x_last = metric, x_first, x_last
        inverse_dmin = 2.0 * np.sin(np.radians(two_theta_max / 2.0)) / WAVELENGTH
        box = np.ceil(np.array(CELL[:3]) * inverse_dmin + q_max).astype(int)
        h, k, l = np.meshgrid(*[np.arange(n, -n - 1, -1) for n in box], indexing="ij")
        parents = np.stack([h.ravel(), k.ravel(), l.ravel()], axis=1).astype(float)
        # one of each pair +-(H + q): H >= 0 in the loop's order, both signs
        first = np.where(parents[:, 0] != 0, parents[:, 0], np.where(parents[:, 1] != 0, parents[:, 1], parents[:, 2]))
        self.parents = parents[first >= 0]
        self.metric_h = self.parents @ metric
        self.squared = np.einsum("ij,ij->i", self.metric_h, self.parents)
        self.lo = (2.0 * np.sin(np.radians(x_first / 2.0)) / WAVELENGTH) ** 2 * (1 - 1e-9)
        self.hi = (2.0 * np.sin(np.radians(x_last / 2.0)) / WAVELENGTH) ** 2 * (1 + 1e-9)

    def positions(self, qs):
        """2theta of (H + q, H - q) for every parent, interleaved, for each row of qs; inf outside the range."""
        cross = 2.0 * (qs @ self.metric_h.T)
        qq = np.einsum("ij,jk,ik->i", qs, self.metric, qs)[:, None]
        s = np.empty((qs.shape[0], self.parents.shape[0], 2))
        s[:, :, 0] = self.squared + cross + qq
        s[:, :, 1] = self.squared - cross + qq
        s = s.reshape(qs.shape[0], -1)
        inside = (s >= self.lo) & (s <= self.hi)
        out = np.full(s.shape, np.inf)
        out[inside] = 2.0 * np.degrees(np.arcsin(WAVELENGTH * np.sqrt(s[inside]) / 2.0))
        out[(out < self.x_first) | (out > self.x_last)] = np.inf
        return out

    def indices(self):
        """(parent, sign) of every column of positions()."""
        n = self.parents.shape[0]
        return np.repeat(np.arange(n), 2), np.tile([1.0, -1.0], n)

    def position_of(self, parent_rows, signs, q):
        v = self.parents[parent_rows] + signs[:, None] * q
        s = np.einsum("ij,jk,ik->i", v, self.metric, v)
        with np.errstate(invalid="ignore"):
            return 2.0 * np.degrees(np.arcsin(WAVELENGTH * np.sqrt(s) / 2.0))


def picked_satellites():
    """The fixture's picks: distinct positions rounded to 1e-6 of q's satellites on the full pattern."""
    full = Satellites(reciprocal_metric(CELL), X_FIRST, X_LAST, X_LAST, np.abs(Q_TRUE))
    p = full.positions(Q_TRUE[None, :])[0]
    positions = np.unique(np.round(p[np.isfinite(p)] * 1e6) / 1e6)
    return positions[(positions > 6) & (positions < 69)][:PICKED]


def grid():
    a = np.arange(0, 11) * STEP
    bc = np.arange(-10, 11) * STEP
    qa, qb, qc = np.meshgrid(a, bc, bc, indexing="ij")  # the last component runs fastest
    return np.stack([qa.ravel(), qb.ravel(), qc.ravel()], axis=1)


def nearest(positions, observed):
    """Index of the nearest calculated satellite (the first of equals) and the squared distance, per pick."""
    distance = np.abs(observed[:, None] - positions[None, :])
    at = np.argmin(distance, axis=1)
    return at, distance[np.arange(observed.size), at] ** 2


def least_squares(residuals, x, max_evaluations=20000):
    """Levenberg-Marquardt with a forward-difference Jacobian, to machine precision; (x, f, J)."""
    eps = np.sqrt(np.finfo(float).eps)
    f = residuals(x)
    cost = f @ f
    damping, evaluations = 1e-3, 1
    jacobian = None
    while evaluations < max_evaluations:
        steps = np.where(x == 0, eps, eps * np.abs(x))
        jacobian = np.empty((f.size, x.size))
        for j in range(x.size):
            shifted = x.copy()
            shifted[j] += steps[j]
            jacobian[:, j] = (residuals(shifted) - f) / steps[j]
        evaluations += x.size
        a, g = jacobian.T @ jacobian, jacobian.T @ f
        improved = False
        while damping < 1e16 and evaluations < max_evaluations:
            try:
                dx = np.linalg.solve(a + damping * np.diag(np.diag(a) + 1e-300), -g)
            except np.linalg.LinAlgError:
                damping *= 10
                continue
            trial = x + dx
            ft = residuals(trial)
            evaluations += 1
            ct = ft @ ft
            if np.isfinite(ct) and ct < cost:
                small = cost - ct <= 1e-15 * cost or np.abs(dx).max() <= 1e-15 * max(np.abs(x).max(), 1e-300)
                x, f, cost = trial, ft, ct
                damping = max(damping / 10, 1e-12)
                improved = True
                break
            damping *= 10
        if not improved or small:
            break
    return x, f, jacobian


def refine(sat, observed, q, rows, signs):
    matched_rows, matched_signs = rows.copy(), signs.copy()

    def fit(start, mr, ms):
        x, f, jacobian = least_squares(lambda v: observed - sat.position_of(mr, ms, v), start.copy())
        return x, f, jacobian

    x, f, jacobian = fit(q, matched_rows, matched_signs)
    all_rows, all_signs = sat.indices()
    n = observed.size
    for _ in range(1, ROUNDS):
        if not np.all(np.isfinite(x)):
            break
        positions = sat.positions(x[None, :])[0]
        at, squared = nearest(positions, observed)
        was = np.full(n, np.inf)
        old = np.full(n, -1)
        for i in range(n):
            column = 2 * matched_rows[i] + (0 if matched_signs[i] > 0 else 1)
            if np.isfinite(positions[column]):
                old[i], was[i] = column, (observed[i] - positions[column]) ** 2
        median = np.partition(was, n // 2)[n // 2]
        noise = median / 0.455 if np.isfinite(median) else 0.0
        take = (old < 0) | (was - squared > 4.0 * noise + 1e-18)
        columns = np.where(take, at, old)
        if np.all(columns == old):
            break
        matched_rows, matched_signs = all_rows[columns], all_signs[columns]
        again = fit(x, matched_rows, matched_signs)
        if not np.all(np.isfinite(again[0])):
            break
        x, f, jacobian = again
    chi2 = f @ f
    reduced = chi2 / (n - x.size)
    try:
        errors = np.sqrt(np.diag(np.linalg.inv(jacobian.T @ jacobian)) * reduced)
    except np.linalg.LinAlgError:
        errors = np.full(3, np.nan)
    return x, errors, chi2


def search():
    observed = picked_satellites()
    margin = (X_LAST - X_FIRST) / 20.0
    x = np.minimum(X_FIRST + np.arange(int(np.floor((X_LAST - X_FIRST) / X_STEP * (1 + 1e-12) + 1e-9)) + 1) * X_STEP, X_LAST)
    x = x[(x >= observed[0] - margin) & (x <= observed[-1] + margin)]
    starts = grid()
    sat = Satellites(reciprocal_metric(CELL), x[0], x[-1], X_LAST, np.abs(starts).max(axis=0))
    rows, signs = sat.indices()
    best = {}
    for begin in range(0, starts.shape[0], 256):
        qs = starts[begin:begin + 256]
        positions = sat.positions(qs)
        distance = np.abs(observed[None, :, None] - positions[:, None, :])
        at = np.argmin(distance, axis=2)
        scores = (np.take_along_axis(distance, at[:, :, None], axis=2)[:, :, 0] ** 2).sum(axis=1)
        for j, value in enumerate(scores):
            best[value] = (begin + j, at[j])  # an equal score replaces the vector before it
    results = []
    for value in sorted(best)[:KEEP]:
        i, at = best[value]
        q, errors, chi2 = refine(sat, observed, starts[i], rows[at], signs[at])
        usable = np.all(np.isfinite(q)) and np.all(np.isfinite(errors)) and np.isfinite(chi2) and observed.size > 3
        if usable and not any(np.linalg.norm(o[0] - q) < 0.001 for o in results):
            results.append((q, errors, chi2))
    results.sort(key=lambda r: r[2])
    return results, starts.shape[0]


def cpu_time_of_numpy(repeat):
    times, results, count = [], None, 0
    for _ in range(repeat):
        start = time.process_time()
        results, count = search()
        times.append(time.process_time() - start)
    return min(times), results, count


def cpu_time_of_bench(path, repeat):
    out = subprocess.run([path, "--benchmark_format=json", "--benchmark_repetitions=%d" % repeat],
                         check=True, capture_output=True, text=True).stdout
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
    scale = {"s": 1.0, "ms": 1e-3, "us": 1e-6, "ns": 1e-9}
    return min(b["cpu_time"] * scale[b["time_unit"]] for b in runs)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bench", help="the project's bench_qvec_search program (a Release build)")
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    numpy_time, results, count = cpu_time_of_numpy(args.repeat)
    q, errors, chi2 = results[0]
    print("numpy: %d start vectors, %d results, best q = (%.6f %.6f %.6f) +- (%.1e %.1e %.1e), chi2 %.2e"
          % (count, len(results), *q, *errors, chi2))
    print("numpy CPU time: %.3f s" % numpy_time)
    if np.linalg.norm(np.abs(q) - Q_TRUE) > 1e-5:
        print("numpy search did not find q = (0.3 0 0.2)", file=sys.stderr)
        return 1
    if args.bench:
        bench_time = cpu_time_of_bench(args.bench, args.repeat)
        print("bench_qvec_search CPU time: %.3f s" % bench_time)
        print("ratio (project / numpy): %.2f" % (bench_time / numpy_time))
    return 0


if __name__ == "__main__":
    sys.exit(main())
