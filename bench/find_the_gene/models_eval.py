"""Localisation and power of the genotype models (reference engine output
of engine_runs.py) on the pilot replicates (research)."""
import sys, os
import numpy as np
import lab
from rules import smooth

P = lab.power


class ERep:
    """A replicate seen through one engine run."""
    def __init__(self, rep, path):
        z = np.load(path)
        self.rep = rep
        sc = z["scores"]
        self.obs = sc[:, -1].astype(np.float64)
        self.cols = sc[:, :-1].astype(np.float64)
        self.B = self.cols.shape[1]
        self.pats = z["patterns"]  # start0, length, chi2, A, B, C, D
        self.pos = rep.pos
        self.M = rep.M


def maxchi(e):
    prof = np.zeros(e.M)
    for s, L, c in e.pats[:, :3]:
        s = int(s); L = int(L)
        prof[s:s + L] = np.maximum(prof[s:s + L], c)
    return prof


def at_best(e, y):
    best = y.max()
    idx = np.flatnonzero(y == best)
    a, b = idx.min(), idx.max()
    return (e.pos[a] + e.pos[b]) / 2


def zstd(e):
    mu = e.cols.mean(1); sd = e.cols.std(1, ddof=1)
    sd = np.where(sd > 0, sd, 1.0)
    return (e.obs - mu) / sd, (e.cols - mu[:, None]) / sd[:, None]


def maxt_p(e):
    """Leave-one-out standardization (as bench/power's maxt), empirical part only."""
    c = e.cols; x = e.obs; B = e.B
    mu = c.mean(1); sd = np.maximum(c.std(1, ddof=1), 1.0)
    z = (x - mu) / sd
    S1 = c.sum(1) + x; S2 = (c * c).sum(1) + x * x
    s1 = S1[:, None] - c; s2 = S2[:, None] - c * c
    var = (B * s2 - s1 * s1) / (B * (B - 1.0))
    zc = (c - s1 / B) / np.maximum(np.sqrt(np.maximum(var, 0)), 1.0)
    mx = zc.max(0)
    return (1 + np.sum(mx >= z.max())) / (1 + B)


LOC = {
    "maxchi": lambda e: at_best(e, maxchi(e)),
    "maxchi-sm0.5": lambda e: at_best(e, smooth(e, maxchi(e), 0.5)),
    "zmax": lambda e: at_best(e, zstd(e)[0]),
    "score": lambda e: at_best(e, e.obs),
}


def main():
    work, seedset = sys.argv[1], sys.argv[2]
    scens = sys.argv[3].split(",")
    variants = sys.argv[4].split(",")   # e.g. carrier-c-L6-B1000
    print("%-26s" % "model / rule" + "".join("%18s" % s for s in scens))
    for v in variants:
        rows = {}
        for sc in scens:
            reps = lab.load(work, seedset, sc)
            es = [ERep(r, os.path.join(r.info["dir"], "engine", v + ".npz")) for r in reps
                  if os.path.exists(os.path.join(r.info["dir"], "engine", v + ".npz"))]
            for name, fn in LOC.items():
                if sc == "null":
                    rows.setdefault(name, []).append("%18s" % "-")
                    continue
                err = np.array([abs(fn(e) - e.rep.disease_cM) for e in es])
                rows.setdefault(name, []).append("   %2d %.2f %.2f %4.2f" % (len(err), np.mean(err <= 1), np.mean(err <= 2), np.median(err)))
            pw = np.array([maxt_p(e) for e in es])
            rows.setdefault("maxT power", []).append("%18s" % ("%.2f" % np.mean(pw <= 0.05)))
        for name, cells in rows.items():
            print("%-26s" % (v + " " + name) + "".join(cells))


if __name__ == "__main__":
    main()
