#!/usr/bin/python3
"""LibreOffice Calc makes and judges the workbook's array formulas.

  calc-array-formulas.py
      Has Calc make a small book of array formulas (MMULT 2x2, TRANSPOSE of
      three rows into three columns, LINEST with its statistics 5x2, an
      MMULT over a range larger than its result, whose extra cells show
      #N/A) and save it as platform/sheet/tests/data/calc-array-formulas.xlsx
      and .ods, the fixtures the workbook's tests read.

  calc-array-formulas.py --check BOOK.xlsx
      Has Calc open a book the workbook saved (the test writes its saved
      copy of the fixture there when BRAKON_ARRAY_XLSX names a folder),
      compute it again, and check that each of the fixture's ranges is still
      one array formula there with the values Calc gives the fixture itself.
      Exit status 1 when any differs.

Needs LibreOffice (soffice) and its Python bridge (python3-uno); the build
never runs this script.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from calc_session import Calc  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "platform", "sheet", "tests", "data")

# (range, formula as Calc's API writes it)
ARRAYS = [
    ("F1:G2", "=MMULT(A1:B2;C1:D2)"),
    ("C5:E5", "=TRANSPOSE(A5:A7)"),
    ("D10:E14", "=LINEST(A10:A15;B10:B15;1;1)"),
    ("F5:H7", "=MMULT(A1:B2;C1:D2)"),
]
NUMBERS = {
    "A1": 1, "B1": 2, "A2": 3, "B2": 4,
    "C1": 5, "D1": 6, "C2": 7, "D2": 8,
    "A5": 10, "A6": 20, "A7": 30,
    "A10": 2.5, "A11": 4.1, "A12": 6.2, "A13": 7.9, "A14": 10.3, "A15": 11.8,
    "B10": 1, "B11": 2, "B12": 3, "B13": 4, "B14": 5, "B15": 6,
}


def Office():
    """LibreOffice Calc on a pipe of its own (scripts/calc_session.py)."""
    return Calc("calc-arrays-", tries=1200)

def shown(sheet, rng):
    """Each cell of the range as Calc shows it."""
    r = sheet.getCellRangeByName(rng)
    a = r.getRangeAddress()
    return [[sheet.getCellByPosition(c, row).getString() for c in range(a.StartColumn, a.EndColumn + 1)]
            for row in range(a.StartRow, a.EndRow + 1)]


def values(sheet, rng):
    return sheet.getCellRangeByName(rng).getDataArray()


def make(office):
    book = office.open()
    sheet = book.Sheets.getByIndex(0)
    for name, v in NUMBERS.items():
        sheet.getCellRangeByName(name).setValue(v)
    for rng, formula in ARRAYS:
        sheet.getCellRangeByName(rng).setArrayFormula(formula)
    book.calculateAll()
    for rng, _ in ARRAYS:
        print(rng, shown(sheet, rng))
    office.save(book, os.path.join(DATA, "calc-array-formulas.xlsx"), "Calc MS Excel 2007 XML")
    office.save(book, os.path.join(DATA, "calc-array-formulas.ods"), "calc8")
    book.close(True)


def same(a, b):
    if isinstance(a, float) and isinstance(b, float):
        return math.isclose(a, b, rel_tol=1e-12, abs_tol=1e-12)
    return a == b


def check(office, path):
    want_book = office.open(os.path.join(DATA, "calc-array-formulas.ods"))
    want_book.calculateAll()
    want = want_book.Sheets.getByIndex(0)
    book = office.open(path)
    book.calculateAll()
    sheet = book.Sheets.getByIndex(0)
    bad = 0
    for rng, formula in ARRAYS:
        r = sheet.getCellRangeByName(rng)
        got = r.getArrayFormula()
        ours, theirs = shown(sheet, rng), shown(want, rng)
        ok_values = all(same(x, y) for xs, ys in zip(values(sheet, rng), values(want, rng)) for x, y in zip(xs, ys))
        # Calc's API gives an array formula in braces, its arguments by ","
        # (by ";" where it is written).
        plain = got.replace(" ", "").lstrip("{").rstrip("}").replace(",", ";")
        ok = plain == formula and ok_values and ours == theirs
        print(f"{rng}: {'same' if ok else 'DIFFERS'}: array formula {got!r}, shown {ours}"
              + ("" if ok else f", Calc's own {theirs}"))
        bad += not ok
    book.close(True)
    want_book.close(True)
    return bad == 0


def main():
    office = Office()
    try:
        if len(sys.argv) == 3 and sys.argv[1] == "--check":
            sys.exit(0 if check(office, sys.argv[2]) else 1)
        elif len(sys.argv) == 1:
            make(office)
        else:
            sys.exit(__doc__)
    finally:
        office.close()


if __name__ == "__main__":
    main()
