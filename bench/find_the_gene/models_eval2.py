"""Location rules on the reference engine's per-marker max chi2 with its
permutation columns (engine_runs.py, *-v2.npz), by genotype model."""
import sys, os
import numpy as np
import lab
import tail
from rules import smooth

P = lab.power


def load(rep, v):
    f = os.path.join(rep.info["dir"], "engine", v + ".npz")
    if not os.path.exists(f):
        return None
    z = np.load(f)
    return {"mx": z["maxchi"].astype(np.float64), "pats": z["patterns"], "scores": z["scores"]}


def best(rep, y):
    b = y.max()
    idx = np.flatnonzero(y == b)
    return (rep.pos[idx.min()] + rep.pos[idx.max()]) / 2


def zprof(m):
    obs = m[:, -1]; c = m[:, :-1]
    mu = c.mean(1); sd = np.maximum(c.std(1, ddof=1), 1e-9)
    return (obs - mu) / sd


def logp(m):
    out = np.empty(m.shape[0])
    for i in range(m.shape[0]):
        T = tail.Tail(m[i, :-1], spread_ties=False)
        p = T.p(m[i, -1])[0]
        out[i] = -np.log10(max(p, 1e-300))
    return out


RULES = {
    "maxchi": lambda r, d: best(r, d["mx"][:, -1]),
    "maxchi-Z": lambda r, d: best(r, zprof(d["mx"])),
    "maxchi-Z-sm0.5": lambda r, d: best(r, smooth(r, zprof(d["mx"]), 0.5)),
    "maxchi-logP": lambda r, d: best(r, logp(d["mx"])),
    "maxchi-logP-sm0.5": lambda r, d: best(r, smooth(r, logp(d["mx"]), 0.5)),
}


def main():
    work, seedset = sys.argv[1], sys.argv[2]
    scens = sys.argv[3].split(",")
    variants = sys.argv[4].split(",")
    rules = sys.argv[5].split(",") if len(sys.argv) > 5 else list(RULES)
    print("%-36s" % "model / rule" + "".join("%18s" % s for s in scens))
    for v in variants:
        for name in rules:
            cells = []
            for sc in scens:
                reps = lab.load(work, seedset, sc)
                err = []
                for r in reps:
                    d = load(r, v)
                    if d is None:
                        continue
                    err.append(abs(RULES[name](r, d) - r.disease_cM))
                err = np.array(err)
                cells.append("   %2d %.2f %.2f %4.2f" % (len(err), np.mean(err <= 1), np.mean(err <= 2), np.median(err)))
            print("%-36s" % (v + " " + name) + "".join(cells), flush=True)


if __name__ == "__main__":
    main()
