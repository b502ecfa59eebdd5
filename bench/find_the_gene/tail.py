"""Tail-extrapolated permutation P values: the generalized Pareto (GPD) tail
approximation of Knijnenburg et al. (2009), in the variants compared in
doc/find_the_gene.md. Deterministic: no random numbers."""
import numpy as np

# Upper 5 % points of the Anderson-Darling A^2 for the GPD with both
# parameters estimated by unbiased probability-weighted moments, by
# Hosking's shape k, from gpd_crit.py (20 000 samples each; n = 100 and 250
# columns; the larger of the two is used, so the test is the stricter one at
# neither size).
CRIT_K = np.array([-0.5, -0.4, -0.3, -0.2, -0.1, 0.0, 0.1, 0.2, 0.3, 0.4, 0.5])
CRIT_A2 = np.array([1.075, 0.974, 0.903, 0.861, 0.835, 0.826, 0.880, 0.979, 1.309, 1.794, 2.974])


def spread(sorted_vals):
    """The g tied values s become s - 1/2 + (j - 1/2)/g, j = 1..g (ascending)."""
    v = np.asarray(sorted_vals, dtype=np.float64)
    out = v.copy()
    n = len(v)
    i = 0
    # boundaries of runs of equal values
    starts = np.flatnonzero(np.r_[True, v[1:] != v[:-1]])
    ends = np.r_[starts[1:], n]
    for s, e in zip(starts, ends):
        g = e - s
        out[s:e] = v[s] - 0.5 + (np.arange(g) + 0.5) / g
    return out


def pwm_fit(y):
    """Unbiased-PWM GPD estimates (Hosking & Wallis 1987) from ascending y."""
    n = len(y)
    w = (n - np.arange(1, n + 1)) / (n - 1.0)
    a0 = y.mean()
    a1 = np.mean(w * y)
    den = a0 - 2 * a1
    if den <= 0:
        return np.nan, np.nan
    return a0 / den - 2.0, 2.0 * a0 * a1 / den


def ml_fit(y):
    from scipy.stats import genpareto
    c, loc, scale = genpareto.fit(y, floc=0)
    return -c, scale   # Hosking's k = -xi


def sf(y, k, s):
    """GPD survival 1 - F(y)."""
    if abs(k) < 1e-12:
        return np.exp(-y / s)
    t = 1.0 - k * y / s
    if t <= 0:
        return 0.0
    return t ** (1.0 / k)


def cdf_vec(y, k, s):
    if abs(k) < 1e-12:
        return 1.0 - np.exp(-y / s)
    t = np.maximum(1.0 - k * y / s, 0.0)
    return 1.0 - t ** (1.0 / k)


def a2(u):
    n = len(u)
    u = np.clip(np.sort(u), 1e-300, 1.0)
    i = np.arange(1, n + 1)
    lo = np.log(u)
    hi = np.log(np.clip(1.0 - u[::-1], 1e-300, 1.0))
    return -n - np.sum((2 * i - 1) * (lo + hi)) / n


def crit(k):
    return float(np.interp(k, CRIT_K, CRIT_A2))


class Tail:
    """Fits, once per sample, the GPD tail that tail_p uses (the fit does not
    depend on the observed value), so that many values can be looked up."""

    def __init__(self, sample, n0=250, frac=0.1, step=10, nmin=30, spread_ties=True, estimator="pwm",
                 gof=True, kpos="exp"):
        s = np.sort(np.asarray(sample, dtype=np.float64))
        self.B = B = len(s)
        self.s = s
        self.v = spread(s) if spread_ties else s
        self.fit = None
        n = min(n0, int(frac * B))
        while n >= nmin:
            t = 0.5 * (self.v[B - n - 1] + self.v[B - n])
            y = self.v[B - n:] - t
            if estimator == "pwm":
                k, sc = pwm_fit(y)
            else:
                k, sc = ml_fit(y)
            if np.isfinite(k) and sc > 0:
                ok = True
                if gof:
                    ok = a2(cdf_vec(y, k, sc)) <= crit(k)
                if ok:
                    if k > 0 and kpos == "exp":
                        # bounded tail: use the exponential (heavier) tail instead
                        k, sc = 0.0, float(np.mean(y))
                    self.fit = (n, t, k, sc)
                    break
            n -= step

    def p(self, x, emp_min=10):
        """P(T >= x): empirical count/B while at least emp_min permutation
        values reach x; otherwise the fitted tail, or the empirical value when
        no fit passed."""
        B = self.B
        c = B - np.searchsorted(self.s, x, side="left")
        if c >= emp_min or self.fit is None:
            return c / B, "emp"
        n, t, k, sc = self.fit
        xc = x - 0.5 if self.v is not self.s else x
        y0 = xc - t
        if y0 <= 0:
            return c / B, "emp"
        return (n / B) * sf(y0, k, sc), "gpd"


class Final:
    """The chosen rule as bench/power implements it (power.GpdTail), with the
    interface of Tail."""

    def __init__(self, sample, spread_ties=True, **_):
        import lab
        self.T = lab.power.GpdTail(sample, integer=spread_ties)
        self.fit = self.T.fit
        self.B = self.T.B

    def p(self, x, emp_min=10):
        c = self.T.count(x)
        if c >= emp_min:
            return c / self.B, "emp"
        t = self.T.tail(x)
        return (c / self.B, "emp") if t is None else (t, "gpd")
