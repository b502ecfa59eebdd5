"""Calibration of max-T standardizations (research): which mean/SD each
column is standardized with.

  perms   every column with the mean/SD of the B permutation columns
          (the observed one excluded);
  all     every column with the mean/SD of all B + 1 columns;
  loo     every column with the mean/SD of the other B columns (for the
          observed column: the permutations; for permutation j: the other
          permutations and the observed column).

Pseudo-observed columns (permutation columns B+1.. of a 10000-column run)
play the observed column; the first B columns are the run's permutations."""
import sys
import numpy as np
import lab, tail


def zcols(samp, o, how, floor=1.0):
    """Standardized scores of the B sample columns and of o (markers)."""
    B = samp.shape[1]
    if how == "perms":
        mu = samp.mean(1); sd = np.maximum(samp.std(1, ddof=1), floor)
        return (samp - mu[:, None]) / sd[:, None], (o - mu) / sd
    S = samp.sum(1) + o
    Q = (samp ** 2).sum(1) + o ** 2
    if how == "all":
        n = B + 1
        mu = S / n; var = (Q - n * mu ** 2) / (n - 1); sd = np.maximum(np.sqrt(np.maximum(var, 0)), floor)
        return (samp - mu[:, None]) / sd[:, None], (o - mu) / sd
    # loo: each column against the other B columns
    n = B
    Sj = S[:, None] - samp; Qj = Q[:, None] - samp ** 2
    muj = Sj / n; varj = (Qj - n * muj ** 2) / (n - 1)
    sdj = np.maximum(np.sqrt(np.maximum(varj, 0)), floor)
    mu = samp.mean(1); sd = np.maximum(samp.std(1, ddof=1), floor)
    return (samp - muj) / sdj, (o - mu) / sd


def main():
    work, seedset, scens = sys.argv[1], sys.argv[2], sys.argv[3].split(",")
    B = int(sys.argv[4]); npseudo = int(sys.argv[5])
    for sc in scens:
        reps = lab.load(work, seedset, sc, need="columns")
        for how in ("perms", "all", "loo"):
            hits = {a: 0 for a in (0.05, 0.01, 1e-3)}
            n = 0
            for r in reps:
                cols = r.cols
                samp = cols[:, :B]
                for j in range(B, min(cols.shape[1], B + npseudo)):
                    zc, zo = zcols(samp, cols[:, j], how)
                    mx = zc.max(0)
                    p = (1 + np.sum(mx >= zo.max())) / (B + 1)
                    for a in hits:
                        hits[a] += p <= a
                    n += 1
            print(sc, how, "n", n, "  ".join("P<=%g: %.4f (x%.2f)" % (a, hits[a] / n, hits[a] / n / a) for a in hits), flush=True)


if __name__ == "__main__":
    main()
