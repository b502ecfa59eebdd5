"""Calibration of the GPD tail of the permutation maxima (research).

Each replicate's 10000 permutation columns are standardized with the mean
and SD of all of them (exchangeable columns); their maxima over markers are
split: the first B are the run's maxima, the rest pseudo-observed maxima.
A pseudo-observed maximum beyond all B gets the GPD tail P; the share of
pseudo-observations with P <= alpha is compared with alpha."""
import sys
import numpy as np
import lab, tail


def main():
    work, seedset, scens = sys.argv[1], sys.argv[2], sys.argv[3].split(",")
    B = int(sys.argv[4])
    variants = {"final": dict(spread_ties=False),
                "pwm n0=min(250,B/10)": dict(spread_ties=False),
                "pwm nogof": dict(spread_ties=False, gof=False),
                "pwm n0=min(250,B/20)": dict(spread_ties=False, frac=0.05),
                "ml": dict(spread_ties=False, estimator="ml")}
    for sc in scens:
        reps = lab.load(work, seedset, sc, need="columns")
        out = {v: {a: 0.0 for a in (1e-2, 1e-3, 1e-4)} for v in variants}
        ks = {v: [] for v in variants}
        n = 0
        for r in reps:
            c = r.cols
            mu = c.mean(1); sd = np.maximum(c.std(1, ddof=1), 1.0)
            mx = ((c - mu[:, None]) / sd[:, None]).max(0)
            samp, pseudo = mx[:B], mx[B:]
            for v, kw in variants.items():
                T = tail.Final(samp, **kw) if v == "final" else tail.Tail(samp, **kw)
                if T.fit:
                    ks[v].append(T.fit[2])
                for x in pseudo:
                    cnt = np.sum(samp >= x)
                    if cnt > 0 or T.fit is None:
                        p = (1 + cnt) / (B + 1)
                    else:
                        p = min(T.p(x, emp_min=1)[0], 1 / (B + 1))
                    for a in out[v]:
                        out[v][a] += p <= a
            n += len(pseudo)
        print(sc, "reps", len(reps), "pseudo", n)
        for v in variants:
            print("  %-22s k median %.2f  " % (v, np.median(ks[v])) +
                  "  ".join("P<=%g: x%.2f (%d)" % (a, out[v][a] / n / a, out[v][a]) for a in out[v]))


if __name__ == "__main__":
    main()
