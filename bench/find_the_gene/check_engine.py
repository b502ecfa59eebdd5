"""Checks the reference engine's carrier rule against fenrog (-g 0 0) on a
replicate: observed scores per marker, frequent-pattern count."""
import subprocess, sys, os
import numpy as np
import lab, engine

rdir = sys.argv[1]
fen = sys.argv[2] if len(sys.argv) > 2 else os.path.join(lab.HERE, "..", "..", "build", "fenrog")
class R: pass
rep = R(); rep.info = {"dir": rdir}
a, b, st = lab.genotypes(rep)
for gaps in (0, 1):
  for mode in ("c", "p"):
    out = subprocess.run([fen, "-l", "6", "-g", str(gaps), str(gaps), "-m", mode, "-x", "9", "-R", "+", "-L", "/tmp/pw/chk_l.txt", "-e", "-",
                          os.path.join(rdir, "d.txt")], capture_output=True, text=True).stdout
    fs = np.array([int(l.split()[-1]) for l in out.splitlines() if not l.startswith("#")])
    tot = [l for l in open("/tmp/pw/chk_l.txt")]
    # pessimistic mode raises min_freq from the threshold
    N = len(st); naff = st.sum(); nctr = N - naff
    mf = 2
    if mode == "p":
        f = 9 * naff * N / (9 * naff + nctr * N)
        if f > mf:
            mf = int(np.ceil(f))
    sc, pats, nfreq, _ = engine.run(a, b, st.astype(np.float32), model="carrier", mode=mode, B=0, min_freq=mf, gaps=gaps)
    print("gaps", gaps, mode, "scores equal:", np.array_equal(sc[:, 0], fs), "max diff", np.abs(sc[:, 0] - fs).max(), "frequent", nfreq)
