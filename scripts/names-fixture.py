#!/usr/bin/env python3
"""A budget book with defined names, made and judged by LibreOffice Calc.

  names-fixture.py
      Has Calc make the book (names of the whole book and of one sheet, a
      name holding a constant, a name with a macron, Maori place names in
      the cells) and save it as platform/sheet/tests/data/calc-names.ods and
      calc-names.xlsx; then the book of relative names (below).

  names-fixture.py --relative
      Makes only calc-relative-names.ods and .xlsx: names whose relative
      parts count from the cell that uses them (one relative to B2, which
      the .ods keeps with its base cell), INDIRECT of names, a print area,
      a filter's range, and one name the .xlsx marks hidden (set in the
      file after Calc saved it).

  names-fixture.py --faults
      Makes only calc-name-faults.ods and .xlsx: names at a missing sheet
      (written "Nosuch!$A$1" into the .xlsx after Calc saved it, as other
      tools write it) and at #REF!, names reading each other, a chain of
      sixteen names and ten levels of names each read twice; a name of two
      areas (Calc's "~", written as Excel writes it, with a comma, into the
      .xlsx).

  names-fixture.py --check BOOK
      Has Calc open a book (one we saved), recompute it, and print its
      defined names (scope, name, content, base cell) and every formula cell with its
      value, one a line: what the test's expectations are checked against.

Runs under /usr/bin/python3 (LibreOffice's Python bridge, python3-uno);
the build never runs this script.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from calc_session import Calc  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "platform", "sheet", "tests", "data")


def calc_session():
    """LibreOffice Calc on a pipe of its own (scripts/calc_session.py)."""
    return Calc("calc-names-")

def make(calc):
    book = calc.open()
    sheets = book.Sheets
    sheets.getByIndex(0).Name = "Costs"
    sheets.insertNewByName("Other", 1)
    costs, other = sheets.getByIndex(0), sheets.getByIndex(1)
    rows = [("Item", "Amount"), ("Whang\u0101rei", 120), ("O\u0304taki", 80), ("Rates", 45.5), ("Roads", 300)]
    for r, (item, amount) in enumerate(rows):
        costs.getCellByPosition(0, r).setString(item)
        if isinstance(amount, str):
            costs.getCellByPosition(1, r).setString(amount)
        else:
            costs.getCellByPosition(1, r).setValue(amount)
    costs.getCellByPosition(3, 0).setValue(10)
    other.getCellByPosition(0, 0).setValue(3)
    names = book.NamedRanges
    names.addNewByName("Budget", "$Costs.$B$2:$B$5", calc.address(0, 0, 0), 0)
    names.addNewByName("GST", "0.15", calc.address(0, 0, 0), 0)
    names.addNewByName("Rate", "$Other.$A$1", calc.address(0, 0, 0), 0)
    names.addNewByName("T\u0101whiti", "$Costs.$B$3", calc.address(0, 0, 0), 0)
    costs.NamedRanges.addNewByName("Rate", "$Costs.$D$1", calc.address(0, 0, 0), 0)
    formulas = [
        (costs, 2, 0, "=SUM(Budget)"),
        (costs, 2, 1, "=Rate*2"),
        (costs, 2, 2, "=SUM(Budget)*GST"),
        (costs, 2, 3, "=T\u0101whiti+1"),
        (other, 1, 0, "=Rate*2"),
        (other, 1, 1, "=SUM(Budget)"),
    ]
    for sheet, col, row, f in formulas:
        sheet.getCellByPosition(col, row).setFormula(f)
    book.calculateAll()
    calc.save(book, os.path.join(DATA, "calc-names.ods"), "calc8")
    calc.save(book, os.path.join(DATA, "calc-names.xlsx"), "Calc MS Excel 2007 XML")
    book.close(True)


def mark_hidden(path, names):
    """Marks the names hidden in the .xlsx's workbook part, as Excel marks
    the names it keeps out of its lists (Calc writes hidden="false")."""
    import re
    import zipfile
    with zipfile.ZipFile(path) as z:
        parts = [(i, z.read(i.filename)) for i in z.infolist()]
    with zipfile.ZipFile(path + ".tmp", "w", zipfile.ZIP_DEFLATED) as z:
        for info, data in parts:
            if info.filename == "xl/workbook.xml":
                text = data.decode("utf-8")
                for n in names:
                    text, count = re.subn(r'hidden="false"( localSheetId="\d+")? name="%s"' % re.escape(n),
                                          r'hidden="1"\1 name="%s"' % n, text)
                    if count != 1:
                        sys.exit("no name %s to hide" % n)
                data = text.encode("utf-8")
            z.writestr(info, data)
    os.replace(path + ".tmp", path)


def make_relative(calc):
    """Names with relative parts (counting from the cell that uses them),
    INDIRECT of names, a name the .xlsx marks hidden, a print area and a
    filter's range: calc-relative-names.ods and .xlsx."""
    book = calc.open()
    sheets = book.Sheets
    sheets.getByIndex(0).Name = "Ledger"
    sheets.insertNewByName("\u014ctaki", 1)
    ledger, otaki = sheets.getByIndex(0), sheets.getByIndex(1)
    for r in range(6):
        ledger.getCellByPosition(0, r).setValue(10 * (r + 1))
    otaki.getCellByPosition(0, 0).setValue(7)
    otaki.getCellByPosition(0, 1).setString("Wh\u0101ngarei")
    names = book.NamedRanges
    a1 = calc.address(0, 0, 0)
    # Relative to A1: what an .xlsx can keep as Calc writes it.
    names.addNewByName("Right", "$Ledger.B1", a1, 0)
    names.addNewByName("RunTotal", "SUM($Ledger.$A$1:$A1)", a1, 0)
    # Relative to B2: one row up and one column left (Calc writes no .xlsx
    # form of it; the .ods keeps its base cell).
    names.addNewByName("Above", "$Ledger.$A1", calc.address(0, 1, 1), 0)
    names.addNewByName("Budget", "$Ledger.$A$1:$A$6", a1, 0)
    names.addNewByName("Rate", "$Ledger.$A$2", a1, 0)
    names.addNewByName("GST", "0.15", a1, 0)
    names.addNewByName("Secret", "$Ledger.$A$3", a1, 0)
    otaki.NamedRanges.addNewByName("Rate", "$'\u014ctaki'.$A$1", a1, 0)
    ledger.setPrintAreas((ledger.getCellRangeByName("A1:C6").RangeAddress,))
    filters = book.getPropertyValue("UnnamedDatabaseRanges")
    filters.setByTable(otaki.getCellRangeByName("A1:A2").RangeAddress)
    filters.getByTable(1).AutoFilter = True
    formulas = [
        (ledger, 2, r, "=RunTotal") for r in range(6)
    ] + [
        (ledger, 1, 1, "=Right*2"),
        (ledger, 3, 2, "=Above"),
        (ledger, 3, 5, "=Above+Secret"),
        (ledger, 4, 0, '=SUM(INDIRECT("Budget"))'),
        (ledger, 4, 1, '=INDIRECT("Rate")'),
        (ledger, 4, 2, '=INDIRECT("Nothing")'),
        (ledger, 4, 3, '=INDIRECT("GST")'),
        (ledger, 4, 4, '=INDIRECT("RunTotal")'),
        (ledger, 4, 5, '=INDIRECT("\'\u014ctaki\'!Rate")'),
        (ledger, 5, 0, '=INDIRECT("\u014ctaki!Rate")*3'),
        (otaki, 1, 0, "=Rate*2"),
        (otaki, 1, 1, '=INDIRECT("Rate")'),
        (otaki, 1, 2, "=Secret+1"),
        (otaki, 1, 3, '=SUM(INDIRECT("Budget"))'),
        (otaki, 1, 4, '=INDIRECT("Right")'),
    ]
    for sheet, col, row, f in formulas:
        sheet.getCellByPosition(col, row).setFormula(f)
    book.calculateAll()
    calc.save(book, os.path.join(DATA, "calc-relative-names.ods"), "calc8")
    xlsx = os.path.join(DATA, "calc-relative-names.xlsx")
    calc.save(book, xlsx, "Calc MS Excel 2007 XML")
    book.close(True)
    mark_hidden(xlsx, ["Secret"])


def make_faults(calc):
    """Names that point nowhere, loop, or nest deep: calc-name-faults.*"""
    book = calc.open()
    sheet = book.Sheets.getByIndex(0)
    names = book.NamedRanges
    a1 = calc.address(0, 0, 0)
    defined = [("Gone", "$Sheet1.$A$1"), ("Bad", "#REF!"), ("Loop", "Loop+1"), ("Ping", "Pong*2"),
               ("Pong", "Ping+1"), ("Both", "$Sheet1.$F$1:$F$3~$Sheet1.$G$1:$G$3")]
    defined += [("Link_%d" % k, "Link_%d+1" % (k - 1) if k else "1") for k in range(17)]
    defined += [("Twice_%d" % k, "Twice_%d+Twice_%d" % (k - 1, k - 1) if k else "1") for k in range(11)]
    # Each defined first, then given its text: Calc reads a name's text
    # when it is set, a name not yet defined as unknown.
    for n, _ in defined:
        names.addNewByName(n, "1", a1, 0)
    for n, t in defined:
        names.getByName(n).Content = t
    sheet.getCellByPosition(0, 0).setValue(5)
    for r in range(3):
        sheet.getCellByPosition(5, r).setValue(r + 1)
        sheet.getCellByPosition(6, r).setValue(r + 4)
    formulas = ["=Gone", "=Gone+1", "=ISREF(Gone)", "=ERROR.TYPE(Gone)", "=Bad", "=ERROR.TYPE(Bad)",
                "=Loop", "=Ping", "=Pong", "=Link_16", "=Twice_10", "=Twice_10+Link_16",
                "=SUM(Both)", "=AREAS(Both)", "=INDEX(Both,1,1,2)", "=INDEX(Both,3,1,1)", "=COUNT(Both)"]
    for r, f in enumerate(formulas):
        sheet.getCellByPosition(3, r).setFormula(f.replace(",", ";"))
    book.calculateAll()
    ods = os.path.join(DATA, "calc-name-faults.ods")
    calc.save(book, ods, "calc8")
    xlsx = os.path.join(DATA, "calc-name-faults.xlsx")
    calc.save(book, xlsx, "Calc MS Excel 2007 XML")
    book.close(True)
    point_away(xlsx, "xl/workbook.xml", 'name="Gone" vbProcedure="false">Sheet1!$A$1<',
               'name="Gone" vbProcedure="false">Nosuch!$A$1<')
    point_away(ods, "content.xml", 'table:name="Gone" table:base-cell-address="$Sheet1.$A$1" '
               'table:cell-range-address="$Sheet1.$A$1"', 'table:name="Gone" table:base-cell-address='
               '"$Sheet1.$A$1" table:cell-range-address="$Nosuch.$A$1"')
    point_away(xlsx, "xl/workbook.xml", ">Sheet1!$F$1:$F$3~Sheet1!$G$1:$G$3<", ">Sheet1!$F$1:$F$3,Sheet1!$G$1:$G$3<")


def point_away(path, part, was, now):
    """Gives a name in the saved book a sheet the book lacks (Calc refuses
    to define one; other tools write them)."""
    import zipfile
    with zipfile.ZipFile(path) as z:
        parts = [(i, z.read(i.filename)) for i in z.infolist()]
    with zipfile.ZipFile(path + ".tmp", "w", zipfile.ZIP_DEFLATED) as z:
        for info, data in parts:
            if info.filename == part:
                text = data.decode("utf-8")
                if text.count(was) != 1:
                    sys.exit("no %s in %s" % (was, path))
                data = text.replace(was, now).encode("utf-8")
            # The .ods's mimetype stays first and stored.
            z.writestr(info, data, compress_type=info.compress_type)
    os.replace(path + ".tmp", path)


def check(calc, path):
    book = calc.open(path)
    book.calculateAll()
    out = []

    def base(named):
        p = named.ReferencePosition
        return f"base {p.Sheet},{p.Column},{p.Row}"

    names = book.NamedRanges
    for n in names.ElementNames:
        out.append(f"name\tbook\t{n}\t{names.getByName(n).Content}\t{base(names.getByName(n))}")
    for i in range(book.Sheets.Count):
        sheet = book.Sheets.getByIndex(i)
        local = sheet.NamedRanges
        for n in local.ElementNames:
            out.append(f"name\t{sheet.Name}\t{n}\t{local.getByName(n).Content}\t{base(local.getByName(n))}")
    for i in range(book.Sheets.Count):
        sheet = book.Sheets.getByIndex(i)
        cur = sheet.createCursor()
        cur.gotoEndOfUsedArea(False)
        for r in range(cur.RangeAddress.EndRow + 1):
            for c in range(cur.RangeAddress.EndColumn + 1):
                cell = sheet.getCellByPosition(c, r)
                if cell.Formula.startswith("="):
                    out.append(f"cell\t{sheet.Name}\t{c},{r}\t{cell.Formula}\t{cell.String}")
    book.close(True)
    print("\n".join(out))


def main():
    calc = calc_session()
    try:
        if len(sys.argv) == 3 and sys.argv[1] == "--check":
            check(calc, sys.argv[2])
        elif sys.argv[1:] == ["--faults"]:
            make_faults(calc)
        elif sys.argv[1:] == ["--relative"]:
            make_relative(calc)
        else:
            make(calc)
            make_relative(calc)
    finally:
        calc.close()


if __name__ == "__main__":
    main()
