"""Monte Carlo critical values of the Anderson-Darling statistic A^2 for the
generalized Pareto distribution with both parameters estimated by
probability-weighted moments (unbiased sample PWMs), by shape k (Hosking's
sign: F(y) = 1 - (1 - k y / s)^(1/k)) and sample size n. Seeded; prints the
upper 5 % (and 1 %, 10 %) points."""
import sys
import numpy as np


def pwm(y):
    # y: sims x n, sorted ascending along axis 1
    n = y.shape[1]
    w = (n - np.arange(1, n + 1)) / (n - 1.0)
    a0 = y.mean(axis=1)
    a1 = (y * w).mean(axis=1)
    k = a0 / (a0 - 2 * a1) - 2
    s = 2 * a0 * a1 / (a0 - 2 * a1)
    return k, s


def cdf(y, k, s):
    k = k[:, None]
    s = s[:, None]
    small = np.abs(k) < 1e-9
    t = np.maximum(1 - np.where(small, 0.0, k) * y / s, 0.0)
    with np.errstate(divide="ignore", invalid="ignore"):
        gen = 1 - t ** (1 / np.where(small, 1.0, k))
    return np.where(small, 1 - np.exp(-y / s), gen)


def a2(u):
    n = u.shape[1]
    u = np.clip(u, 1e-12, 1 - 1e-12)
    i = np.arange(1, n + 1)
    return -n - np.mean((2 * i - 1) * (np.log(u) + np.log1p(-u[:, ::-1])), axis=1)


def main():
    rng = np.random.default_rng(20261225)
    ks = np.round(np.arange(-0.5, 0.51, 0.1), 2)
    ns = [int(x) for x in (sys.argv[1].split(",") if len(sys.argv) > 1 else ["30", "50", "100", "250"])]
    sims = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
    print("k\t" + "\t".join("n=%d:10%%,5%%,1%%" % n for n in ns))
    for k in ks:
        row = []
        for n in ns:
            u = rng.random((sims, n))
            y = (1 - (1 - u) ** k) / k if abs(k) > 1e-9 else -np.log1p(-u)
            y = np.sort(y, axis=1)
            kh, sh = pwm(y)
            ok = (sh > 0)
            A = a2(np.sort(cdf(y, kh, sh), axis=1))[ok]
            row.append("%.3f,%.3f,%.3f" % tuple(np.quantile(A, [0.90, 0.95, 0.99])))
        print("%.1f\t" % k + "\t".join(row))


if __name__ == "__main__":
    main()
