"""Plots of the per-marker profiles of some replicates (research aid)."""
import sys
import numpy as np
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
import lab

work, seedset, scen, out = sys.argv[1:5]
reps = lab.load(work, seedset, scen, limit=int(sys.argv[5]) if len(sys.argv) > 5 else 6)
fig, axes = plt.subplots(len(reps), 1, figsize=(11, 2.6 * len(reps)))
for ax, rep in zip(np.atleast_1d(axes), reps):
    mu, sd, z = lab.power.standardize(rep)
    x = rep.pos
    ax.plot(x, z / np.nanmax(z), label="Z")
    ax.plot(x, rep.score / rep.score.max(), label="score")
    lp = -np.log10(rep.plink["p"])
    ax.plot(x, lp / np.nanmax(lp), label="plink -log10 P")
    P = rep.patterns
    best = np.zeros(rep.M)
    for s, L, ma, mc, na, nc, c in P:
        s = int(s) - 1
        best[s:s + int(L)] = np.maximum(best[s:s + int(L)], c)
    ax.plot(x, best / best.max(), label="max chi2 covering")
    ax.axvline(rep.disease_cM, color="k")
    ax.set_title("%s r=%d" % (scen, rep.info["r"]))
np.atleast_1d(axes)[0].legend(fontsize=7)
plt.tight_layout()
plt.savefig(out, dpi=70)
