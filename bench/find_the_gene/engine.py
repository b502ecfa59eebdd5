"""A small reference engine for contiguous patterns (research prototype).

Patterns of 1..L consecutive markers, one allele per position, scored for the
observed status and for B permuted status vectors under three genotype models:

  carrier    an individual matches when its pair carries the pattern's allele
             at every position (today's rule);
  recessive  when it carries the pattern's allele on both chromosomes at every
             position (homozygous for it at every concrete position);
  allele     it contributes min over positions of the copies of the pattern's
             allele it surely carries (0, 1, 2) to a 2 x 2 table of
             chromosomes (2N chromosomes).

Missing genotypes (0/0): at a missing position an individual possibly
matches (carrier, recessive) or possibly carries two copies (allele). Under
the conservative rule the individuals that possibly but not surely match
(allele model: whose possible count differs from its sure count) are left out
of the table; under the pessimistic rule they count as not matching (allele
model: with their sure count). A pattern is frequent when its sure matches
(allele model: its surely carried copies) reach min_freq; strongly
associated when frequent, chi2 >= min_chi2 and (positive_only) A D >= B C.
"""
import numpy as np

MODELS = ("carrier", "recessive", "allele")


def pattern_sets(a, b, L, min_freq, model, gaps=0):
    """Yields (start, length, alleles, sure, possible) for every frequent
    contiguous pattern; sure/possible: int8 vectors over individuals (0/1,
    or the copy counts 0..2 for the allele model)."""
    N, M = a.shape
    miss = (a == 0)
    alle = sorted(set(np.unique(a[a > 0])) | set(np.unique(b[b > 0])))
    # per marker and allele: sure value and possible value of one position
    per = {}
    for m in range(M):
        for e in alle:
            if model == "carrier":
                s = ((a[:, m] == e) | (b[:, m] == e)).astype(np.int8)
                p = s | miss[:, m]
            elif model == "recessive":
                s = ((a[:, m] == e) & (b[:, m] == e)).astype(np.int8)
                p = s | miss[:, m]
            else:
                s = ((a[:, m] == e).astype(np.int8) + (b[:, m] == e))
                p = np.where(miss[:, m], 2, s).astype(np.int8)
            per[m, e] = (s.astype(np.int8), p.astype(np.int8))
    WILD = 0
    for i in range(M):
        # state: alleles so far (WILD at a wildcard), sure, possible, gaps used
        stack = [((), None, None, 0)]
        while stack:
            al, s, p, g = stack.pop()
            d = len(al)
            if d == L or i + d == M:
                continue
            # a wildcard here: never first, never after a wildcard (gaps of
            # length 1 at most), only while gaps are left and a concrete
            # position can still follow inside the pattern and the data
            if gaps > g and d > 0 and al[-1] != WILD and d + 1 < L and i + d + 1 < M:
                stack.append((al + (WILD,), s, p, g + 1))
            m = i + d
            for e in alle:
                s1, p1 = per[m, e]
                if s is None:
                    s2, p2 = s1, p1
                else:
                    s2, p2 = np.minimum(s, s1), np.minimum(p, p1)
                if p2.sum() < min_freq or not s2.any():
                    continue
                al2 = al + (e,)
                if s2.sum() >= min_freq:
                    yield i, d + 1, al2, s2, p2
                stack.append((al2, s2, p2, g))


def chi2_table(A, B, C, D):
    N = A + B + C + D
    X = A * D - B * C
    P = (A + C) * (B + D) * (A + B) * (C + D)
    with np.errstate(divide="ignore", invalid="ignore"):
        c = np.where(P > 0, N * X * X / np.where(P > 0, P, 1), 0.0)
    return c, X


def tables(model, mode, s, p, aff, naff, nctr):
    """The 2 x 2 counts of patterns (rows of s, p) for status columns aff
    (individuals x B, float 0/1)."""
    sure = s.astype(np.float32)
    if model == "allele":
        unsure = (p != s).astype(np.float32)
        w = np.where(p != s, 0, s).astype(np.float32) if mode == "c" else sure
        A = w @ aff
        tot = w.sum(axis=1)[:, None]
        C = tot - A
        if mode == "c":
            Ua = unsure @ aff
            Uc = unsure.sum(axis=1)[:, None] - Ua
        else:
            Ua = Uc = 0.0
        B = 2 * (naff - Ua) - A
        D = 2 * (nctr - Uc) - C
    else:
        A = sure @ aff
        C = sure.sum(axis=1)[:, None] - A
        if mode == "c":
            unsure = (p - s).astype(np.float32)
            Ua = unsure @ aff
            Uc = unsure.sum(axis=1)[:, None] - Ua
        else:
            Ua = Uc = 0.0
        B = naff - A - Ua
        D = nctr - C - Uc
    return A, B, C, D


def permutations(status, B, seed):
    rng = np.random.default_rng(seed)
    N = len(status)
    naff = int(status.sum())
    Q = np.zeros((N, B + 1), dtype=np.float32)
    for j in range(B):
        Q[rng.permutation(N)[:naff], j] = 1
    Q[:, B] = status
    return Q


def run(a, b, status, model="carrier", mode="c", L=6, min_freq=2, min_chi2=9.0, positive_only=True,
        B=1000, seed=1, keep_patterns=True, gaps=0):
    """Scores (markers x (B + 1), the observed column last) and, with
    keep_patterns, the observed strongly associated patterns as rows
    (start0, length, chi2, A, B, C, D)."""
    N, M = a.shape
    naff = int(status.sum())
    nctr = N - naff
    Q = permutations(status, B, seed)
    score = np.zeros((M, B + 1), dtype=np.int32)
    # per marker and column: the largest chi2 of a frequent pattern covering
    # the marker (positive associations only when positive_only)
    mxc = np.zeros((M, B + 1), dtype=np.float64)
    pats = []
    nfreq = 0
    batch = []

    def flush():
        if not batch:
            return
        s = np.array([x[3] for x in batch])
        p = np.array([x[4] for x in batch])
        A, Bt, C, D = tables(model, mode, s, p, Q, naff, nctr)
        c, X = chi2_table(A.astype(np.float64), Bt.astype(np.float64), C.astype(np.float64), D.astype(np.float64))
        strong = c >= min_chi2
        if positive_only:
            strong &= X >= 0
        cpos = np.where(X >= 0, c, 0.0) if positive_only else c
        for k, (i, ln, al, _, _) in enumerate(batch):
            score[i:i + ln] += strong[k][None, :]
            np.maximum(mxc[i:i + ln], cpos[k][None, :], out=mxc[i:i + ln])
            if keep_patterns and strong[k, B]:
                pats.append((i, ln, c[k, B], A[k, B], Bt[k, B], C[k, B], D[k, B]))
        batch.clear()

    for item in pattern_sets(a, b, L, min_freq, model, gaps):
        batch.append(item)
        nfreq += 1
        if len(batch) >= 512:
            flush()
    flush()
    return score, np.array(pats, dtype=np.float64).reshape(-1, 7), nfreq, mxc
