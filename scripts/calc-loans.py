#!/usr/bin/python3
"""Writes the loans fixture: about 2,000 loans drawn at random (a fixed
seed), each with PMT, IPMT, PPMT, CUMIPMT and CUMPRINC as LibreOffice Calc
computes them, and their exact values (worked to 200 digits, then rounded
to the nearest double) beside them. Calc's values carry its own rounding in
the last digits and, on long loans at high rates (where the balances grow
to 1e30 and more before they are paid down), lose every digit; the exact
ones are the judge there.

    scripts/calc-loans.py platform/sheet/formula/tests/data/calc-loans.csv

Rates 0.0001..0.05 a period (some a yearly rate over 12), terms 1..1200
periods and some past it, loans 100..1e7; spans of one period, a few, a
year, the whole life and long stretches; payments at the ends (0) or the
starts (1) of the periods.
"""

import csv
import decimal
import os
import random
import sys
from decimal import Decimal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from calc_session import Calc  # noqa: E402

COUNT = 2000
FIELDS = ["rate", "nper", "pv", "start", "end", "type", "per", "fv"]
FUNCTIONS = ["PMT", "IPMT", "PPMT", "CUMIPMT", "CUMPRINC"]


def loans(seed=20261217):
    g = random.Random(seed)
    out = []
    for k in range(COUNT):
        if k % 3 == 0:
            rate = round(g.uniform(0.5, 25.0), 2) / 100 / 12
        else:
            rate = 10 ** g.uniform(-4, -1.30103)
        if k % 10 == 9:
            n = g.randint(1201, 3600)
        elif k % 4 == 0:
            n = g.choice([12, 24, 36, 60, 120, 180, 240, 300, 360, 480, 600, 1200])
        else:
            n = g.randint(1, 1200)
        pv = round(10 ** g.uniform(2, 7), g.choice([0, 2]))
        span = k % 6
        if span == 0:
            start = end = g.randint(1, n)
        elif span == 1:
            start = g.randint(1, n)
            end = min(n, start + g.randint(1, 5))
        elif span == 2:
            start, end = 1, n
        elif span == 3:
            start = g.randint(1, max(1, n - 11))
            end = min(n, start + 11)
        elif span == 4:
            start = g.randint(1, n)
            end = g.randint(start, n)
        else:
            start, end = 1, g.randint(1, n)
        typ = k % 2 if k % 7 else (k // 7) % 2
        per = g.randint(1, n)
        fv = 0 if k % 5 else round(g.uniform(-0.5, 0.5) * pv, 2)
        out.append([rate, n, pv, start, end, typ, per, fv])
    return out


def exact(row):
    """PMT, IPMT, PPMT, CUMIPMT and CUMPRINC of a loan, to 200 digits."""
    decimal.getcontext().prec = 200
    rate, n, pv, start, end, typ, per, fv = (Decimal(float(x)) for x in row)
    lg = (1 + rate).ln()
    power = lambda x: (x * lg).exp()  # (1 + rate)^x
    pmt_fv = -(fv + pv * power(n)) * rate / (power(n) - 1)
    balance = lambda j: pv * power(j) + pmt_fv * (power(j) - 1) / rate
    ipmt = -rate * balance(per - 1)
    if typ == 1:
        ipmt = Decimal(0) if per == 1 else ipmt / (1 + rate)
        pmt_fv /= 1 + rate
    ppmt = pmt_fv - ipmt
    pmt = -pv * rate / (1 - power(-n))
    if typ == 1:
        pmt /= 1 + rate
    principal, count, first = Decimal(0), 0, int(start)
    if typ == 1 and first == 1:
        principal, count, first = pmt, 1, 2
    if first <= end:
        m = int(end) - first + 1
        principal += pmt * power(-(n - end)) * (1 - power(-m)) / rate
        count += m
    return [pmt_fv, ipmt, ppmt, count * pmt - principal, principal]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    rows = loans()
    calc = Calc("calc-loans-")
    try:
        book = calc.open()
        sheet = book.Sheets.getByIndex(0)
        for i, row in enumerate(rows):
            r = i + 1
            for c, v in enumerate(row):
                sheet.getCellByPosition(c, i).setValue(float(v))
            formulas = [f"=PMT(A{r};B{r};C{r};H{r};F{r})", f"=IPMT(A{r};G{r};B{r};C{r};H{r};F{r})",
                        f"=PPMT(A{r};G{r};B{r};C{r};H{r};F{r})", f"=CUMIPMT(A{r};B{r};C{r};D{r};E{r};F{r})",
                        f"=CUMPRINC(A{r};B{r};C{r};D{r};E{r};F{r})"]
            for c, f in enumerate(formulas):
                sheet.getCellByPosition(8 + c, i).setFormula(f)
        book.calculateAll()
        with open(sys.argv[1], "w", newline="", encoding="utf-8") as out:
            out.write("# Loans drawn by scripts/calc-loans.py, each function's value as LibreOffice Calc\n"
                      "# computes it, then the exact values (200 digits, rounded to a double).\n")
            w = csv.writer(out, lineterminator="\n")
            w.writerow(FIELDS + FUNCTIONS + ["exact " + f for f in FUNCTIONS])
            for i, row in enumerate(rows):
                vals = []
                for c in range(len(FUNCTIONS)):
                    cell = sheet.getCellByPosition(8 + c, i)
                    err = cell.getError()
                    vals.append(f"Err:{err}" if err else repr(cell.getValue()))
                w.writerow([repr(v) for v in row] + vals + [repr(float(x)) for x in exact(row)])
        book.close(True)
    finally:
        calc.close()


if __name__ == "__main__":
    main()
