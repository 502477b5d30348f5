"""Computes the exponential-smoothing forecasts in Calc for the formula
tests: the series below typed into a new book, each formula recalculated,
its value printed (17 digits) beside it; the book is then saved as .xlsx and
.ods so that the function names each format writes can be read. A small book
of one formula per name (and FILTERXML) is saved beside them as
calc-ets-names.xlsx/.ods, the fixture of the names' round trip.
Usage: /usr/bin/python3 scripts/calc-ets.py OUTDIR"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from calc_session import Calc

N = 36
# Column A: 1..36; B an additive series of season 12; C a multiplicative one.
ADD = [round(100 + 2 * t + 15 * math.sin(2 * math.pi * t / 12) + ((t * 7) % 5 - 2) * 1.3, 2) for t in range(1, N + 1)]
MUL = [round((100 + 2 * t) * (1 + 0.2 * math.sin(2 * math.pi * t / 12)) + ((t * 3) % 4 - 1.5), 2) for t in range(1, N + 1)]
# D/E: 1..20 with 5 three times (duplicates); F/G: 1..20 without 8 (a missing point).
DUP_T = [1, 2, 3, 4, 5, 5, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20]
DUP_V = [10, 12, 15, 13, 20, 26, 17, 18, 22, 21, 25, 24, 27, 30, 29, 31, 35, 33, 36, 40, 38, 41]
GAP_T = [t for t in range(1, 21) if t != 8]
GAP_V = [10 + 1.5 * t + (3 if t % 4 == 0 else 0) - (2 if t % 3 == 0 else 0) for t in GAP_T]
# H: uneven timeline; I: three points; J/K monthly dates (first of each month, 2020).
UNEVEN_T = [1, 2, 3, 4.5, 5, 6, 7, 8, 9, 10]
LINE = [5 + 3 * t for t in range(1, 21)]


def formulas():
    A, B, C = "$A$1:$A$36", "$B$1:$B$36", "$C$1:$C$36"
    f = []
    for tgt in (37, 40, 48, 36.5):
        f.append(f"=FORECAST.ETS.ADD({tgt};{B};{A};12)")
        f.append(f"=FORECAST.ETS.MULT({tgt};{C};{A};12)")
    for tgt in (37, 45):
        f.append(f"=FORECAST.ETS.ADD({tgt};{B};{A})")
        f.append(f"=FORECAST.ETS.ADD({tgt};{B};{A};0)")
        f.append(f"=FORECAST.ETS.ADD({tgt};{B};{A};1)")
        f.append(f"=FORECAST.ETS.MULT({tgt};{C};{A})")
        f.append(f"=FORECAST.ETS.MULT({tgt};{C};{A};0)")
        f.append(f"=FORECAST.ETS.ADD({tgt};{B};{A};6)")
    f.append(f"=FORECAST.ETS.SEASONALITY({B};{A})")
    f.append(f"=FORECAST.ETS.SEASONALITY({C};{A})")
    f.append(f"=FORECAST.ETS.SEASONALITY($L$1:$L$20;$A$1:$A$20)")
    for conf in (0.95, 0.9, 0.5):
        f.append(f"=FORECAST.ETS.PI.ADD(37;{B};{A};{conf};12)")
        f.append(f"=FORECAST.ETS.PI.MULT(37;{C};{A};{conf};12)")
        f.append(f"=FORECAST.ETS.PI.ADD(40;{B};{A};{conf};12)")
    f.append(f"=FORECAST.ETS.PI.ADD(37;{B};{A})")
    f.append(f"=FORECAST.ETS.PI.ADD(37;{B};{A};0.95;0)")
    for k in range(1, 10):
        f.append(f"=FORECAST.ETS.STAT.ADD({B};{A};{k};12)")
        f.append(f"=FORECAST.ETS.STAT.MULT({C};{A};{k};12)")
        f.append(f"=FORECAST.ETS.STAT.ADD({B};{A};{k};0)")
    # A straight line: every smoothing gives the line.
    f.append("=FORECAST.ETS.ADD(25;$L$1:$L$20;$A$1:$A$20;0)")
    f.append("=FORECAST.ETS.ADD(25;$L$1:$L$20;$A$1:$A$20)")
    f.append("=FORECAST.ETS.MULT(25;$L$1:$L$20;$A$1:$A$20;0)")
    # Duplicates aggregated by each of the 7; a missing point filled or 0.
    for agg in range(1, 8):
        f.append(f"=FORECAST.ETS.ADD(22;$E$1:$E$22;$D$1:$D$22;0;1;{agg})")
        f.append(f"=FORECAST.ETS.STAT.ADD($E$1:$E$22;$D$1:$D$22;8;0;1;{agg})")
    for comp in (0, 1):
        f.append(f"=FORECAST.ETS.ADD(22;$G$1:$G$19;$F$1:$F$19;0;{comp})")
        f.append(f"=FORECAST.ETS.STAT.ADD($G$1:$G$19;$F$1:$F$19;8;0;{comp})")
    f.append("=FORECAST.ETS.ADD(22;$G$1:$G$19;$F$1:$F$19;0;2)")
    # Errors.
    f.append("=FORECAST.ETS.ADD(12;$L$1:$L$10;$H$1:$H$10;0)")
    f.append("=FORECAST.ETS.ADD(5;$L$1:$L$3;$A$1:$A$3;0)")
    f.append("=FORECAST.ETS.ADD(5;$L$1:$L$2;$A$1:$A$2;0)")
    f.append("=FORECAST.ETS.ADD(5;$L$1:$L$1;$A$1:$A$1;0)")
    f.append("=FORECAST.ETS.ADD(5;$L$1:$L$4;$A$1:$A$4;0)")
    f.append(f"=FORECAST.ETS.ADD(37;{B};{A};-1)")
    f.append(f"=FORECAST.ETS.ADD(37;{B};{A};2.5)")
    f.append(f"=FORECAST.ETS.ADD(37;{B};{A};18)")
    f.append(f"=FORECAST.ETS.ADD(37;{B};{A};19)")
    f.append(f"=FORECAST.ETS.ADD(37;{B};{A};8761)")
    f.append(f"=FORECAST.ETS.ADD(37;{B};{A};12;3)")
    f.append(f"=FORECAST.ETS.ADD(37;{B};{A};12;1;0)")
    f.append(f"=FORECAST.ETS.ADD(37;{B};{A};12;1;8)")
    f.append(f"=FORECAST.ETS.ADD(20;{B};{A};12)")
    f.append(f"=FORECAST.ETS.ADD(36;{B};{A};12)")
    f.append(f"=FORECAST.ETS.ADD(0;{B};{A};12)")
    f.append(f"=FORECAST.ETS.ADD(37;$B$1:$B$35;{A};12)")
    for conf in (0, 1, 1.5, -0.1):
        f.append(f"=FORECAST.ETS.PI.ADD(37;{B};{A};{conf};12)")
    for k in (0, 10):
        f.append(f"=FORECAST.ETS.STAT.ADD({B};{A};{k};12)")
    f.append("=FORECAST.ETS.ADD(25;$J$1:$J$20;$K$1:$K$20;0)")
    f.append("=FORECAST.ETS.ADD(DATE(2021;9;1);$J$1:$J$20;$K$1:$K$20;0)")
    f.append("=FORECAST.ETS.ADD(25;$M$1:$M$20;$A$1:$A$20;0)")
    f.append("=FORECAST.ETS.MULT(25;$N$1:$N$20;$A$1:$A$20;0)")
    f.append("=FORECAST.ETS.ADD(25;$L$1:$L$20;$O$1:$O$20;0)")
    # Between points and past the last by part of a step.
    for tgt in (1, 1.5, 20.25, 20.5, 36.25, 37.5):
        f.append(f"=FORECAST.ETS.ADD({tgt};{B};{A};0)")
    # FILTERXML (its tests).
    for xml, path in (("<a><b>1</b><b>x</b></a>", "//b[2]"), ("<a><b>1</b><b>x</b></a>", "//b"),
                      ("<a><b>1</b><b>x</b></a>", "//c"), ("<a><b>1</b>", "//b"), ("<a x='5'/>", "//@x"),
                      ("<a x='5'/>", "count(//a)"), ("<a>  7 </a>", "//a"), ("<a><b/></a>", "//b"),
                      ("<a><b>t<c>u</c>v</b></a>", "//b"), ("<a>1</a>", "//["), ("<a>1</a>", "name(/a)"),
                      ("", "/a"), ("<a>&amp;&#x101;</a>", "//a"), ("<!DOCTYPE a [<!ENTITY e 'zz'>]><a>&e;</a>", "//a"),
                      ("<a><![CDATA[x<y]]></a>", "//a"), ("<a xmlns='urn:x'><b>1</b></a>", "//b"),
                      ("<a>1</a>", "1+1"), ("<a>1</a>", "'q'"), ("<a><b>Whangārei</b><b>Ōtaki</b></a>", "//b[1]")):
        f.append(f'=FILTERXML("{xml}";"{path}")')
    f.append('=ISNUMBER(FILTERXML("<a>12</a>";"//a"))')
    return f


NAMES = [
    "=FORECAST.ETS.ADD(37;B1:B36;A1:A36;0)",
    "=FORECAST.ETS.MULT(37;C1:C36;A1:A36;12)",
    "=FORECAST.ETS.PI.ADD(37;B1:B36;A1:A36;0.95;0)",
    "=FORECAST.ETS.PI.MULT(37;C1:C36;A1:A36;0.95;12)",
    "=FORECAST.ETS.SEASONALITY(B1:B36;A1:A36)",
    "=FORECAST.ETS.STAT.ADD(B1:B36;A1:A36;6;0)",
    "=FORECAST.ETS.STAT.MULT(C1:C36;A1:A36;8;12)",
    '=FILTERXML("<a><b>Whangārei</b></a>";"//b")',
]


def names(calc, out):
    book = calc.open()
    sh = book.Sheets.getByIndex(0)
    for i in range(N):
        sh.getCellByPosition(0, i).setValue(i + 1)
        sh.getCellByPosition(1, i).setValue(ADD[i])
        sh.getCellByPosition(2, i).setValue(MUL[i])
    for i, f in enumerate(NAMES):
        sh.getCellByPosition(3, i).setFormula(f)
    book.calculateAll()
    for i, f in enumerate(NAMES):
        print(f"{f}\t{sh.getCellByPosition(3, i).getString()}")
    calc.save(book, os.path.join(out, "calc-ets-names.xlsx"), "Calc Office Open XML")
    calc.save(book, os.path.join(out, "calc-ets-names.ods"), "calc8")
    book.close(True)


def main():
    out = sys.argv[1]
    calc = Calc("calc-ets-")
    try:
        book = calc.open()
        sh = book.Sheets.getByIndex(0)
        cell = lambda c, r: sh.getCellByPosition(c, r)
        for i in range(N):
            cell(0, i).setValue(i + 1)
            cell(1, i).setValue(ADD[i])
            cell(2, i).setValue(MUL[i])
        for i, (t, v) in enumerate(zip(DUP_T, DUP_V)):
            cell(3, i).setValue(t)
            cell(4, i).setValue(v)
        for i, (t, v) in enumerate(zip(GAP_T, GAP_V)):
            cell(5, i).setValue(t)
            cell(6, i).setValue(v)
        for i, t in enumerate(UNEVEN_T):
            cell(7, i).setValue(t)
        for i in range(20):
            cell(9, i).setValue(LINE[i] + (i % 3))
            cell(10, i).setFormula(f"=DATE(2020;{i + 1};1)")
            cell(11, i).setValue(LINE[i])
            cell(12, i).setValue(-50 + 2 * i + (i % 4))  # crosses zero
            cell(13, i).setValue(-5 - 2 * i - (i % 3))  # all below zero
            cell(14, i).setValue(20 - i)  # timeline descending
        fs = formulas()
        for i, f in enumerate(fs):
            cell(16, i).setFormula(f)
        book.calculateAll()
        for i, f in enumerate(fs):
            c = cell(16, i)
            err = c.getError()
            print(f"{f}\t{'ERR' + str(err) if err else repr(c.getValue())}\t{c.getString()}")
        calc.save(book, os.path.join(out, "ets.xlsx"), "Calc Office Open XML")
        calc.save(book, os.path.join(out, "ets.ods"), "calc8")
        book.close(True)
        names(calc, out)
    finally:
        calc.close()


if __name__ == "__main__":
    main()
