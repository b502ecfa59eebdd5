"""Accuracy and calibration of tail-extrapolated local P values.

For replicates of a bench/power work folder (with permutation columns):
a long fenrog run (-p BIG, another seed) gives each marker's null score
distribution almost exactly; the replicate's own permutation columns (the
first 1000, or all 10000) are the sample the tail is fitted to. For every
score value x of a marker with true upper tail S(x) = P(T >= x) in a range,
P_hat(x) is compared with S(x); and the calibration Pr(P_hat(T) <= alpha)
under T ~ the marker's null is computed exactly from the long run."""
import argparse, glob, os, subprocess, multiprocessing
import numpy as np
import lab, tail


def long_run(rdir, big, fen, args):
    out = os.path.join(rdir, "long-p%d.npy" % big)
    if os.path.exists(out):
        return out
    seed = 9_000_000 + int(os.path.basename(rdir))
    nf = os.path.join(rdir, "long.n.txt")
    subprocess.run([fen] + args + ["-p", str(big), "-r", str(seed), "-T", "1", "-N", nf, "-d", "1", "-e", "-", "-R", "-", "-L", "-", "-M", "-",
                    os.path.join(rdir, "d.txt")], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    rows = []
    with open(nf) as fh:
        for line in fh:
            if line.startswith("#"):
                continue
            w = line.split()
            rows.append(np.array(w[2:], dtype=np.int32))   # number, name, then the sorted scores
    os.unlink(nf)
    np.save(out, np.array(rows))
    return out


def job(t):
    return long_run(*t)


VARIANTS = {
    "final": dict(),
    "pwm250": dict(),
    "pwm250-nogof": dict(gof=False),
    "pwm250-nospread": dict(spread_ties=False),
    "pwm100": dict(n0=100),
    "pwm500": dict(n0=500, frac=0.1),
    "ml250": dict(estimator="ml"),
    "pwm250-kpos": dict(kpos="keep"),
    "pwm-f05": dict(frac=0.05),
    "pwm-f025": dict(frac=0.025),
    "pwm-f05-step5": dict(frac=0.05, step=5),
}


def analyse(reps, big, bsizes, variants, lo=1e-5, hi=1e-2):
    res = {}
    for r in reps:
        L = np.load(os.path.join(r.info["dir"], "long-p%d.npy" % big))
        # columns: sorted scores; drop a non-numeric name field if present
        for m in range(r.M):
            truth = np.sort(L[m])[::-1]      # descending
            vals, cnt = np.unique(truth, return_counts=True)   # ascending values
            S = np.cumsum(cnt[::-1])[::-1] / len(truth)       # P(T >= vals)
            f = cnt / len(truth)
            for B in bsizes:
                sample = r.cols[m, :B]
                for vn in variants:
                    T = tail.Final(sample) if vn == "final" else tail.Tail(sample, **VARIANTS[vn])
                    ph = np.array([T.p(x)[0] for x in vals])
                    meth = np.array([T.p(x)[1] for x in vals])
                    key = (B, vn)
                    d = res.setdefault(key, {"ratio": [], "S": [], "gpd": [], "cal": {}, "fit": 0, "n": 0})
                    d["n"] += 1
                    d["fit"] += T.fit is not None
                    sel = (S >= lo) & (S <= hi)
                    d["ratio"].extend(np.log10(np.maximum(ph[sel], 1e-300) / S[sel]))
                    d["S"].extend(S[sel])
                    d["gpd"].extend(meth[sel] == "gpd")
                    for a in (1e-2, 1e-3, 1e-4):
                        d["cal"].setdefault(a, []).append(np.sum(f[ph <= a]))
    return res


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    ap.add_argument("work"); ap.add_argument("seedset"); ap.add_argument("scens")
    ap.add_argument("-R", type=int, default=10)
    ap.add_argument("--big", type=int, default=100000)
    ap.add_argument("--jobs", type=int, default=8)
    ap.add_argument("--variants", default=",".join(VARIANTS))
    ap.add_argument("--fenrog", default=os.path.join(lab.HERE, "..", "..", "build", "fenrog"))
    ap.add_argument("--args", default="-l 6 -g 1 1 -m c -x 9")
    a = ap.parse_args()
    reps = []
    for sc in a.scens.split(","):
        reps += lab.load(a.work, a.seedset, sc, perms=10000, limit=a.R)
    tasks = [(r.info["dir"], a.big, a.fenrog, a.args.split()) for r in reps]
    with multiprocessing.Pool(a.jobs) as pool:
        list(pool.imap_unordered(job, tasks))
    res = analyse(reps, a.big, (1000, 10000), a.variants.split(","))
    print("B variant fits  | log10(P_hat/S) by true S: median [5%, 95%] (share extrapolated) | Pr(P_hat<=a) / a for a=1e-2,1e-3,1e-4")
    for (B, vn), d in sorted(res.items()):
        r = np.array(d["ratio"]); S = np.array(d["S"]); g = np.array(d["gpd"])
        cells = []
        for lo_, hi_ in ((1e-3, 1e-2), (1e-4, 1e-3), (1e-5, 1e-4)):
            s = (S >= lo_) & (S < hi_)
            if s.sum():
                cells.append("%.2f [%.2f,%.2f] (%.2f)" % (np.median(r[s]), np.quantile(r[s], .05), np.quantile(r[s], .95), g[s].mean()))
            else:
                cells.append("-")
        cal = " ".join("%.2f" % (np.mean(d["cal"][al]) / al) for al in (1e-2, 1e-3, 1e-4))
        print("%5d %-16s %.2f | %s | %s" % (B, vn, d["fit"] / d["n"], " ; ".join(cells), cal))
