#!/usr/bin/python3
"""One Levenberg-Marquardt iteration of scipy's leastsq beside the project's refinement step loop.

What it measures. The refinement model itself (structure factors and polarisation matrices of 1,000
observations) has no counterpart of the same cost in Python, so the comparison is made on what the two
minimisers add around the model, on the same arithmetic:

  * the problem: N = 1000 residuals, n = 20 parameters, r_i = (y_i - tanh((A p)_i)) / 0.01 with
    A_ij = cos(pi j i / (N - 1)), y = tanh(A p*) + 0.001 sin(37 i), p*_j = +-0.3 / (1 + j), started at
    p*/2 (the same numbers as CheapModel in bench/bench_fit.cpp);
  * one iteration: the start, a forward-difference Jacobian (step sqrt(eps)|p_j|) and the trial step,
    factor 100 (leastsq with maxfev = n + 2; the project's step loop with an iteration limit of 1);
  * the number of model evaluations per iteration, which is what the real model's cost multiplies:
    n + 1 for MINPACK (n differences and one trial), and the same for the project.

With T the cost of one evaluation of a model, an iteration costs (n + 1) T plus the minimiser's own work
on both sides, so with equal evaluation counts the ratio for the real model is at most the ratio of the
times below (and tends to 1 as T grows).

Run with the system interpreter (scipy installed): /usr/bin/python3 bench/scipy_leastsq_fit.py
[--bench build-rel/bench/bench_fit] to also run the project's benchmark and print the ratios.
"""

import argparse
import json
import subprocess
import sys
import timeit

import numpy as np
from scipy.optimize import leastsq

N, NPAR = 1000, 20


def problem():
    i = np.arange(N)
    A = np.cos(np.pi * np.outer(i, np.arange(NPAR)) / (N - 1.0))
    truth = np.array([(0.3 if j % 2 == 0 else -0.3) / (1.0 + j) for j in range(NPAR)])
    y = np.tanh(A @ truth) + 0.001 * np.sin(37.0 * i)
    return A, y, 0.5 * truth


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bench", help="path of the project's bench_fit program")
    parser.add_argument("--repeats", type=int, default=30)
    args = parser.parse_args()

    A, y, start = problem()
    calls = [0]

    def residuals(p):
        calls[0] += 1
        return (y - np.tanh(A @ p)) / 0.01

    def one_iteration():
        return leastsq(residuals, start, full_output=True, maxfev=NPAR + 2, factor=100.0)

    calls[0] = 0
    _, _, info, _, ier = one_iteration()
    nfev = info["nfev"]
    t_iter = min(timeit.repeat(one_iteration, number=1, repeat=args.repeats))
    t_eval = min(timeit.repeat(lambda: residuals(start), number=200, repeat=5)) / 200

    print(f"scipy {__import__('scipy').__version__}, numpy {np.__version__}")
    print(f"leastsq, one iteration ({N} residuals, {NPAR} parameters): {t_iter * 1e6:.0f} us, "
          f"{nfev} evaluations ({nfev - 1} in the iteration), status {ier}")
    print(f"one model evaluation: {t_eval * 1e6:.1f} us; minimiser's own work: "
          f"{(t_iter - nfev * t_eval) * 1e6:.0f} us")

    if not args.bench:
        return 0
    out = subprocess.run([args.bench, "--benchmark_format=json", "--benchmark_repetitions=5",
                          "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True).stdout
    rows = {b["name"]: b for b in json.loads(out)["benchmarks"]}

    def median(name):
        b = rows[name + "_median"]
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
        return b["real_time"] * scale, b

    t_proj, b = median("BM_MinimiserOverhead_1000Residuals_20Parameters")
    t_model, _ = median("BM_CheapModelEvaluation_1000Residuals")
    proj_nfev = int(b.get("evaluations", 0))
    print(f"project, one iteration of the same problem: {t_proj * 1e6:.0f} us, {proj_nfev} evaluations; "
          f"one evaluation {t_model * 1e6:.1f} us; minimiser's own work "
          f"{(t_proj - proj_nfev * t_model) * 1e6:.0f} us")
    print(f"ratio project / scipy, same problem: {t_proj / t_iter:.2f}")
    print(f"ratio of the minimisers' own work: "
          f"{(t_proj - proj_nfev * t_model) / (t_iter - nfev * t_eval):.2f}")
    t_ref, r = median("BM_RefinementIteration_1000Elements_20Parameters")
    t_one, _ = median("BM_ModelEvaluation_1000Elements")
    print(f"project refinement iteration (1,000 polarisation elements, 20 parameters): "
          f"{t_ref * 1e3:.2f} ms, {int(r.get('evaluations', 0))} evaluations of {t_one * 1e3:.3f} ms "
          f"(model set-up and maps included)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
