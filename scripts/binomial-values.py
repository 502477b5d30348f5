#!/usr/bin/env python3
"""Binomial chances of 10^7 to 10^15 trials to 20 digits, for the formula tests.

  binomial-values.py
      Prints a C++ table of {k, n, p, P(X <= k)}: the cumulative chance
      as 1 - I_p(k+1, n-k), the regularized incomplete beta function,
      integrated with mpmath at 60 digits over its density around the peak
      (the density is a few standard deviations wide: the integral from p
      to 110 of them past the peak loses nothing). Independent of the
      program's saddle-point and Edgeworth expansions it checks. The points
      sit at the mean, a little above and below it (the digits past 0.5
      the expansions must keep) and far in both tails. The half way of an
      even number of trials at chance 0.5 is checked against its closed
      form 0.5 + C(n, n/2) / 2^(n+1), about 0.5 + 1/sqrt(2 pi n).
      The build never runs this script; its output is pasted into
      platform/sheet/formula/tests/FormulaNewFunctionsTest.cpp.

Needs python3-mpmath.
"""
import mpmath

mp = mpmath.mp
mp.dps = 60


def log_density(t, a, b, lognorm):
    return (a - 1) * mpmath.log(t) + (b - 1) * mpmath.log1p(-t) - lognorm


def lower(k, n, p):
    """P(X <= k) for X binomial(n, p)."""
    # The chance as the cell holds it (0.3 is a double a little below 0.3:
    # over 10^14 trials that moves the mean by a thousandth of a count).
    k, n, p = mpmath.mpf(k), mpmath.mpf(n), mpmath.mpf(float(p))
    a, b = k + 1, n - k
    lognorm = mpmath.loggamma(a) + mpmath.loggamma(b) - mpmath.loggamma(a + b)
    mode = (a - 1) / (a + b - 2)
    sd = mpmath.sqrt(mode * (1 - mode) / (a + b))
    # I_p(a, b): the beta density's mass below p. Taken from the side where
    # it is small, so that nothing cancels.
    # Split ever wider away from p: far in a tail the density falls by
    # e^-450 within a standard deviation of p.
    f = lambda t: mpmath.exp(log_density(t, a, b, lognorm))
    steps = [mpmath.mpf(x) / 1000 for x in (0, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 4000, 8000,
                                              16000, 32000, 64000, 110000)]
    if p <= mode:
        pts = sorted(x for x in (p - s * sd for s in steps) if x > 0)
        return 1 - mpmath.quad(f, pts)
    pts = [x for x in (p + s * sd for s in steps) if x < 1]
    return mpmath.quad(f, pts)


def main():
    rows = []
    for n in (10**7, 10**10, 10**12, 10**13, 10**14, 10**15):
        for p in ("0.5", "0.3"):
            pm = mpmath.mpf(p)
            mean = n * pm
            sd = mpmath.sqrt(n * pm * (1 - pm))
            for off in (0, 0.5, -0.5, 2, -2, 8, -8, 30, -30):
                k = int(mpmath.floor(mean + off * sd))
                rows.append((k, n, p, lower(k, n, p)))
    for n in (10**12, 10**15):
        k = n // 2
        closed = mpmath.mpf(1) / 2 + mpmath.exp(mpmath.loggamma(n + 1) - 2 * mpmath.loggamma(k + 1) -
                                                (n + 1) * mpmath.log(2))
        assert abs(closed - lower(k, n, "0.5")) < mpmath.mpf(10)**-25
    for k, n, p, v in rows:
        print("    {%d.0, %d.0, %s, %s}," % (k, n, p, mpmath.nstr(v, 20)))


if __name__ == "__main__":
    main()
