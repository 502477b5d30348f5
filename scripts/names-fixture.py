#!/usr/bin/env python3
"""A budget book with defined names, made and judged by LibreOffice Calc.

  names-fixture.py
      Has Calc make the book (names of the whole book and of one sheet, a
      name holding a constant, a name with a macron, Maori place names in
      the cells) and save it as platform/sheet/tests/data/calc-names.ods and
      calc-names.xlsx.

  names-fixture.py --check BOOK
      Has Calc open a book (one we saved), recompute it, and print its
      defined names (scope, name, content) and every formula cell with its
      value, one a line: what the test's expectations are checked against.

Runs under /usr/bin/python3 (LibreOffice's Python bridge, python3-uno);
the build never runs this script.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "platform", "sheet", "tests", "data")


class Calc:
    def __init__(self):
        import uno
        self.uno = uno
        self.scratch = tempfile.mkdtemp(prefix="calc-names-")
        profile = os.path.join(self.scratch, "profile")
        soffice = shutil.which("soffice") or sys.exit("soffice not found")
        pipe = "brakon-names-%d" % os.getpid()
        self.proc = subprocess.Popen([soffice, "-env:UserInstallation=file://" + profile, "--headless",
                                      "--norestore", "--nologo", "--nodefault", f"--accept=pipe,name={pipe};urp;"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        for _ in range(240):
            try:
                self.ctx = resolver.resolve(f"uno:pipe,name={pipe};urp;StarOffice.ComponentContext")
                break
            except Exception:
                time.sleep(0.5)
        else:
            self.proc.kill()
            sys.exit("LibreOffice did not answer on its pipe")
        self.desktop = self.ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", self.ctx)

    def prop(self, name, value):
        p = self.uno.createUnoStruct("com.sun.star.beans.PropertyValue")
        p.Name, p.Value = name, value
        return p

    def open(self, path=None):
        url = self.uno.systemPathToFileUrl(os.path.abspath(path)) if path else "private:factory/scalc"
        return self.desktop.loadComponentFromURL(url, "_blank", 0, (self.prop("Hidden", True),))

    def save(self, book, path, filter_name):
        book.storeToURL(self.uno.systemPathToFileUrl(os.path.abspath(path)), (self.prop("FilterName", filter_name),))

    def address(self, sheet, col, row):
        a = self.uno.createUnoStruct("com.sun.star.table.CellAddress")
        a.Sheet, a.Column, a.Row = sheet, col, row
        return a

    def close(self):
        try:
            self.desktop.terminate()
        except Exception:
            pass
        try:
            self.proc.wait(timeout=60)
        except Exception:
            self.proc.kill()
        shutil.rmtree(self.scratch, ignore_errors=True)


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


def check(calc, path):
    book = calc.open(path)
    book.calculateAll()
    out = []
    names = book.NamedRanges
    for n in names.ElementNames:
        out.append(f"name\tbook\t{n}\t{names.getByName(n).Content}")
    for i in range(book.Sheets.Count):
        sheet = book.Sheets.getByIndex(i)
        local = sheet.NamedRanges
        for n in local.ElementNames:
            out.append(f"name\t{sheet.Name}\t{n}\t{local.getByName(n).Content}")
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
    calc = Calc()
    try:
        if len(sys.argv) == 3 and sys.argv[1] == "--check":
            check(calc, sys.argv[2])
        else:
            make(calc)
    finally:
        calc.close()


if __name__ == "__main__":
    main()
