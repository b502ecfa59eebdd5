"""Location from the max-chi2 profiles of several genotype models at once
(reference engine, observed patterns only)."""
import sys, os
import numpy as np
import lab

def prof(rep, v):
    z = np.load(os.path.join(rep.info["dir"], "engine", v + ".npz"))
    p = np.zeros(rep.M)
    for s, L, c in z["patterns"][:, :3]:
        s = int(s); L = int(L)
        p[s:s + L] = np.maximum(p[s:s + L], c)
    return p

def best(rep, y):
    idx = np.flatnonzero(y == y.max())
    return (rep.pos[idx.min()] + rep.pos[idx.max()]) / 2

work, seedset = sys.argv[1], sys.argv[2]
scens = sys.argv[3].split(",")
tag = sys.argv[4] if len(sys.argv) > 4 else "c-L6-g1-B1000-v2"
combos = {
    "carrier": ["carrier"], "recessive": ["recessive"], "allele": ["allele"],
    "carrier+recessive": ["carrier", "recessive"], "carrier+allele": ["carrier", "allele"],
    "allele+recessive": ["allele", "recessive"], "all three": ["carrier", "recessive", "allele"],
}
print("%-20s" % "profiles" + "".join("%18s" % s for s in scens))
data = {s: [r for r in lab.load(work, seedset, s) if os.path.exists(os.path.join(r.info["dir"], "engine", "carrier-" + tag + ".npz"))] for s in scens}
for name, ms in combos.items():
    cells = []
    for s in scens:
        err = []
        for r in data[s]:
            if not os.path.exists(os.path.join(r.info["dir"], "engine", ms[0] + "-" + tag + ".npz")):
                continue
            y = np.max([prof(r, m + "-" + tag) for m in ms], axis=0)
            err.append(abs(best(r, y) - r.disease_cM))
        err = np.array(err)
        cells.append("   %3d %.2f %.2f %4.2f" % (len(err), np.mean(err <= 1), np.mean(err <= 2), np.median(err)))
    print("%-20s" % name + "".join(cells), flush=True)

print()
print("intervals: markers with profile >= (1 - drop) x peak, hull, pad markers each side: coverage, median width cM")
for name in ("carrier", "carrier+recessive", "allele", "all three"):
    ms = combos[name]
    for drop, pad in ((0.3, 1), (0.4, 1), (0.5, 1)):
        cells = []
        for s in scens:
            cov, wid = [], []
            for r in data[s]:
                y = np.max([prof(r, m + "-" + tag) for m in ms], axis=0)
                idx = np.flatnonzero(y >= (1 - drop) * y.max())
                a, b = max(idx.min() - pad, 0), min(idx.max() + pad, r.M - 1)
                cov.append(r.pos[a] <= r.disease_cM <= r.pos[b]); wid.append(r.pos[b] - r.pos[a])
            cells.append("   %.2f %5.2f" % (np.mean(cov), np.median(wid)))
        print("%-20s drop %.1f pad %d" % (name, drop, pad) + "".join("%18s" % c for c in cells), flush=True)
