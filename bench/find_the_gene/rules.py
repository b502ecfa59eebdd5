"""Candidate location rules, evaluated on pilot replicates (research)."""
import sys
import numpy as np
import lab

P = lab.power


def pattern_arrays(rep):
    pt = rep.patterns
    s = pt[:, 0].astype(int) - 1
    L = pt[:, 1].astype(int)
    return s, s + L - 1, pt[:, 6], pt


def est_idx(rep, a, b):
    return P.Est((a + b) / 2.0, (rep.pos[a] + rep.pos[b]) / 2.0)


def est_cm(rep, cm):
    idx = float(np.interp(cm, rep.pos, np.arange(rep.M)))
    return P.Est(idx, cm)


def r_bestpat(rep):
    s, e, c, _ = pattern_arrays(rep)
    if len(c) == 0:
        return P.loc_baseline(rep)
    top = c == c.max()
    mids = (rep.pos[s[top]] + rep.pos[e[top]]) / 2
    return est_cm(rep, float(np.mean(mids)))


def maxchi_profile(rep):
    s, e, c, _ = pattern_arrays(rep)
    prof = np.zeros(rep.M)
    for a, b, v in zip(s, e, c):
        prof[a:b + 1] = np.maximum(prof[a:b + 1], v)
    return prof


def sumchi_profile(rep, off=9.0):
    s, e, c, _ = pattern_arrays(rep)
    prof = np.zeros(rep.M)
    for a, b, v in zip(s, e, c):
        prof[a:b + 1] += v - off
    return prof


def smooth(rep, y, h):
    if h <= 0:
        return y
    d = rep.pos[:, None] - rep.pos[None, :]
    w = np.exp(-0.5 * (d / h) ** 2)
    return (w @ y) / w.sum(axis=1)


def argmax_rule(prof_fn, h=0.0):
    def f(rep):
        y = smooth(rep, prof_fn(rep), h)
        return P.at_best(rep, [y])
    return f


def r_topcentre(frac, win):
    def f(rep):
        s, e, c, _ = pattern_arrays(rep)
        if len(c) == 0:
            return P.loc_baseline(rep)
        i = np.argmax(c)
        m0 = (rep.pos[s[i]] + rep.pos[e[i]]) / 2
        mids = (rep.pos[s] + rep.pos[e]) / 2
        sel = (c >= frac * c.max()) & (np.abs(mids - m0) <= win)
        w = c[sel]
        return est_cm(rep, float(np.sum(w * mids[sel]) / np.sum(w)))
    return f


def zprof(rep):
    return P.standardize(rep)[2]


def single(rep):
    s, e, c, _ = pattern_arrays(rep)
    prof = np.zeros(rep.M)
    one = s == e
    for a, v in zip(s[one], c[one]):
        prof[a] = max(prof[a], v)
    return prof


RULES = {
    "baseline": P.loc_baseline,
    "plink": P.loc_plink,
    "zmax": P.loc_zmax,
    "z-sm0.5": argmax_rule(zprof, 0.5),
    "z-sm1": argmax_rule(zprof, 1.0),
    "bestpat": r_bestpat,
    "maxchi": argmax_rule(maxchi_profile),
    "maxchi-sm0.25": argmax_rule(maxchi_profile, 0.25),
    "maxchi-sm0.5": argmax_rule(maxchi_profile, 0.5),
    "maxchi-sm1": argmax_rule(maxchi_profile, 1.0),
    "sumchi": argmax_rule(sumchi_profile),
    "sumchi-sm0.5": argmax_rule(sumchi_profile, 0.5),
    "top0.9w2": r_topcentre(0.9, 2.0),
    "top0.8w2": r_topcentre(0.8, 2.0),
    "top0.95w1": r_topcentre(0.95, 1.0),
    "single": argmax_rule(single),
}


def evaluate(work, seedset, scens, rules, **kw):
    res = {}
    for sc in scens:
        reps = lab.load(work, seedset, sc, **kw)
        for name in rules:
            fn = RULES[name]
            err = np.array([abs(fn(r).cm - r.disease_cM) for r in reps])
            res[sc, name] = (len(err), np.mean(err <= 1), np.mean(err <= 2), np.median(err))
    return res


if __name__ == "__main__":
    work, seedset = sys.argv[1], sys.argv[2]
    scens = sys.argv[3].split(",")
    rules = sys.argv[4].split(",") if len(sys.argv) > 4 else list(RULES)
    res = evaluate(work, seedset, scens, rules)
    print("%-14s" % "rule" + "".join("%22s" % s for s in scens))
    for name in rules:
        print("%-14s" % name + "".join("   %2d %.2f %.2f %5.2f" % res[s, name] for s in scens))
