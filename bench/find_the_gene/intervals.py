"""Coverage and width of candidate location intervals (research)."""
import sys
import numpy as np
import lab
from rules import maxchi_profile, smooth

P = lab.power


def interval_drop(rep, prof, delta, rel=False, pad=0):
    top = prof.max()
    thr = top * (1 - delta) if rel else top - delta
    idx = np.flatnonzero(prof >= thr)
    a, b = max(idx.min() - pad, 0), min(idx.max() + pad, rep.M - 1)
    return rep.pos[a], rep.pos[b]


def evaluate(work, seedset, scens, specs):
    print("%-22s" % "interval" + "".join("%26s" % s for s in scens))
    data = {s: lab.load(work, seedset, s) for s in scens}
    for name, fn in specs:
        cells = []
        for s in scens:
            cov, wid = [], []
            for r in data[s]:
                lo, hi = fn(r)
                cov.append(lo <= r.disease_cM <= hi)
                wid.append(hi - lo)
            cells.append("  %4.2f  w %5.2f [%4.1f-%4.1f]" % (np.mean(cov), np.median(wid), np.quantile(wid, .1), np.quantile(wid, .9)))
        print("%-22s" % name + "".join(cells))


if __name__ == "__main__":
    work, seedset = sys.argv[1], sys.argv[2]
    scens = sys.argv[3].split(",")
    specs = []
    for d in (4.6, 9.2, 13.8, 20):
        for pad in (0, 1):
            specs.append(("drop%.1f pad%d" % (d, pad), lambda r, d=d, pad=pad: interval_drop(r, maxchi_profile(r), d, pad=pad)))
    for f in (0.1, 0.2, 0.3):
        specs.append(("rel%.1f" % f, lambda r, f=f: interval_drop(r, maxchi_profile(r), f, rel=True)))
    evaluate(work, seedset, scens, specs)
