"""Shared loader for the research scripts: imports bench/power as a module
and reads the replicates that a `bench/power --work DIR` run left there."""
import glob
import importlib.machinery
import importlib.util
import json
import os
import sys

import numpy as np

sys.dont_write_bytecode = True

HERE = os.path.dirname(os.path.abspath(__file__))
_loader = importlib.machinery.SourceFileLoader("power", os.path.join(HERE, "..", "power"))
_spec = importlib.util.spec_from_loader("power", _loader)
power = importlib.util.module_from_spec(_spec)
_loader.exec_module(power)


def load(work, seedset, scen, perms=10000, args=None, limit=None, need="patterns"):
    """The replicates of one scenario: Rep objects, in replicate order. With
    several fenrog runs per replicate, perms/args pick one (by -p and the
    settings string)."""
    reps = []
    k = [s[0] for s in power.SCENARIOS].index(scen)
    for rdir in sorted(glob.glob(os.path.join(work, seedset, scen, "[0-9][0-9][0-9]"))):
        r = int(os.path.basename(rdir))
        if limit is not None and r >= limit:
            continue
        with open(os.path.join(rdir, "d.json")) as fh:
            truth = json.load(fh)
        fz = None
        for f in sorted(glob.glob(os.path.join(rdir, "fenrog", "*", "fenrog.npz"))):
            z = np.load(f)
            a = list(z["args"])
            if perms is not None and a[a.index("-p") + 1] != str(perms):
                continue
            if args is not None and " ".join(a[:a.index("-p")]) != args:
                continue
            if need == "columns" and not os.path.exists(os.path.join(os.path.dirname(f), "columns.npz")):
                continue
            if need == "patterns" and not any(os.path.exists(os.path.join(os.path.dirname(f), x))
                                              for x in ("columns.npz", "patterns.npz")):
                continue
            fz = f
        if fz is None:
            continue
        pl = sorted(glob.glob(os.path.join(rdir, "plink", "mperm*", "plink.npz")))
        info = {"scen": scen, "r": r, "seed": power.SEED_BASE[seedset] + 1000 * k + r, "truth": truth,
                "fenrog": fz, "plink": pl[-1] if pl else None, "dir": rdir}
        reps.append(power.Rep(info))
    return reps


def genotypes(rep):
    """(a, b, status): allele matrices (individuals x markers, 0 missing) and
    status (1 affected) read back from the replicate's d.ped."""
    rows = [l.split() for l in open(os.path.join(rep.info["dir"], "d.ped"))]
    g = np.array([[int(x) for x in r[6:]] for r in rows], dtype=np.int8)
    status = np.array([int(r[5]) == 2 for r in rows])
    return g[:, 0::2], g[:, 1::2], status
