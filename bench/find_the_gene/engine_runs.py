"""Runs the reference engine (engine.py) on the replicates of a bench/power
work folder: every model x missing-data rule asked for, B permutations;
writes <replicate>/engine/<model>-<mode>-B<B>.npz (scores with the observed
column last, the observed strongly associated patterns)."""
import argparse, glob, multiprocessing, os
import numpy as np
import lab, engine


def job(t):
    rdir, model, mode, B, L, seed, gaps = t
    out = os.path.join(rdir, "engine", "%s-%s-L%d-g%d-B%d-v2.npz" % (model, mode, L, gaps, B))
    if os.path.exists(out):
        return out
    class R: pass
    rep = R(); rep.info = {"dir": rdir}
    a, b, st = lab.genotypes(rep)
    N = len(st); naff = int(st.sum()); nctr = N - naff
    mf = 2
    if mode == "p":   # the frequency floor of pessimistic matching (genotypes or chromosomes)
        k = 2 if model == "allele" else 1
        f = 9 * k * naff * k * N / (9 * k * naff + k * nctr * k * N)
        mf = max(mf, int(np.ceil(f - 1e-12)))
    sc, pats, nf, mxc = engine.run(a, b, st.astype(np.float32), model=model, mode=mode, L=L, B=B, seed=seed, min_freq=mf, gaps=gaps)
    os.makedirs(os.path.dirname(out), exist_ok=True)
    np.savez_compressed(out + ".tmp.npz", scores=sc, patterns=pats, nfreq=nf, maxchi=mxc.astype(np.float32))
    os.replace(out + ".tmp.npz", out)
    return out


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    ap.add_argument("work"); ap.add_argument("seedset"); ap.add_argument("scens")
    ap.add_argument("--models", default="carrier,recessive,allele")
    ap.add_argument("--modes", default="c")
    ap.add_argument("-B", type=int, default=1000)
    ap.add_argument("-L", type=int, default=6)
    ap.add_argument("--gaps", type=int, default=1)
    ap.add_argument("-R", type=int, default=50)
    ap.add_argument("--R0", type=int, default=0)
    ap.add_argument("--jobs", type=int, default=8)
    a = ap.parse_args()
    tasks = []
    for sc in a.scens.split(","):
        for rdir in sorted(glob.glob(os.path.join(a.work, a.seedset, sc, "[0-9][0-9][0-9]")))[a.R0:a.R]:
            seed = 7_000_000 + int(os.path.basename(rdir)) + 1000 * [s[0] for s in lab.power.SCENARIOS].index(sc)
            for model in a.models.split(","):
                for mode in a.modes.split(","):
                    tasks.append((rdir, model, mode, a.B, a.L, seed, a.gaps))
    with multiprocessing.Pool(a.jobs) as pool:
        for i, o in enumerate(pool.imap_unordered(job, tasks)):
            if (i + 1) % 50 == 0 or i + 1 == len(tasks):
                print("%d/%d" % (i + 1, len(tasks)), flush=True)
