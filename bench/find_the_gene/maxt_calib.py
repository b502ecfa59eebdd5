"""Calibration of the max-T corrected P and of its tail fit (research).

For replicates with 10000 permutation columns: the first B columns are the
run's permutations (their means, SDs and maxima of the standardized scores);
the other columns are pseudo-observed data sets under the null hypothesis.
For each pseudo-observed column its largest standardized score gets the
corrected P of the first B columns' maxima (empirical with the +1
convention, the GPD tail beyond their largest). Under the null, the share
with corrected P <= alpha should be alpha."""
import sys
import numpy as np
import lab, tail


def corrected(zmax_obs, mx, T):
    cnt = np.sum(mx >= zmax_obs)
    if cnt > 0 or T.fit is None:
        return (1 + cnt) / (1 + len(mx)), "emp"
    p, how = T.p(zmax_obs, emp_min=1)
    return min(p, 1.0 / (1 + len(mx))), how


def main():
    work, seedset, scens = sys.argv[1], sys.argv[2], sys.argv[3].split(",")
    B = int(sys.argv[4]) if len(sys.argv) > 4 else 1000
    variants = {"pwm": dict(spread_ties=False), "pwm-nogof": dict(spread_ties=False, gof=False)}
    for sc in scens:
        reps = lab.load(work, seedset, sc, need="columns")
        res = {v: {a: 0 for a in (0.05, 1e-2, 1e-3, 1e-4)} for v in variants}
        n = 0
        fits = {v: 0 for v in variants}
        ties = []
        for r in reps:
            cols = r.cols
            samp = cols[:, :B]
            mu = samp.mean(1)
            sd = samp.std(1, ddof=1)
            sd = np.maximum(sd, 1.0)
            z = (cols - mu[:, None]) / sd[:, None]
            mx = z[:, :B].max(0)
            pseudo = z[:, B:].max(0)
            ties.append(len(np.unique(np.sort(mx)[-100:])))
            for v, kw in variants.items():
                T = tail.Tail(mx, **kw)
                fits[v] += T.fit is not None
                ps = np.array([corrected(x, mx, T)[0] for x in pseudo])
                for a in res[v]:
                    res[v][a] += np.sum(ps <= a)
            n += len(pseudo)
        print(sc, "reps", len(reps), "pseudo-observations", n, "distinct among top 100 maxima: median", np.median(ties))
        for v in variants:
            print("  %-10s fits %d/%d  " % (v, fits[v], len(reps)) +
                  "  ".join("P<=%g: %.4f (x%.2f)" % (a, res[v][a] / n, res[v][a] / n / a) for a in res[v]))


if __name__ == "__main__":
    main()
