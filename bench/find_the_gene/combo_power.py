"""Power of max-T over several genotype models' standardized scores at once
(the same permutations: the reference engine's columns), research."""
import sys, os
import numpy as np
import lab


def loo(c, x):
    B = c.shape[1]
    mu = c.mean(1); sd = np.maximum(c.std(1, ddof=1), 1.0)
    z = (x - mu) / sd
    S1 = c.sum(1) + x; S2 = (c * c).sum(1) + x * x
    s1 = S1[:, None] - c; s2 = S2[:, None] - c * c
    var = (B * s2 - s1 * s1) / (B * (B - 1.0))
    zc = (c - s1 / B) / np.maximum(np.sqrt(np.maximum(var, 0)), 1.0)
    return z, zc


work, seedset = sys.argv[1], sys.argv[2]
scens = sys.argv[3].split(",")
tag = "c-L6-g1-B1000-v2"
combos = {"carrier": ["carrier"], "recessive": ["recessive"], "allele": ["allele"],
          "carrier+recessive": ["carrier", "recessive"], "carrier+allele": ["carrier", "allele"]}
print("%-20s" % "max-T over" + "".join("%14s" % s for s in scens))
for name, ms in combos.items():
    cells = []
    for s in scens:
        ps = []
        for r in lab.load(work, seedset, s):
            zs, zcs = [], []
            for m in ms:
                f = os.path.join(r.info["dir"], "engine", m + "-" + tag + ".npz")
                if not os.path.exists(f):
                    break
                sc = np.load(f)["scores"].astype(np.float64)
                z, zc = loo(sc[:, :-1], sc[:, -1])
                zs.append(z); zcs.append(zc)
            else:
                zo = np.max([z.max() for z in zs])
                mx = np.max([zc.max(0) for zc in zcs], axis=0)
                ps.append((1 + np.sum(mx >= zo)) / (1 + len(mx)))
        ps = np.array(ps)
        cells.append("   %3d %.2f" % (len(ps), np.mean(ps <= 0.05)))
    print("%-20s" % name + "".join(cells), flush=True)
