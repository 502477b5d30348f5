#!/usr/bin/env python3
"""LibreOffice Calc makes and reads books whose look the workbook keeps.

  calc-look.py --make DIR
      Has Calc (New Zealand English) make a small survey book with column
      widths and row heights of its own, font colours, wrapped text,
      comments and conditional formats (a cell-value rule, a formula rule,
      a colour scale), and save it as DIR/calc-look.ods and
      DIR/calc-look.xlsx (checked in as platform/sheet/tests/data/).

  calc-look.py --read BOOK
      Has Calc open a book (.xlsx, .ods, or a .dlw, which is an .xlsx) and
      prints what it shows of that look on the first sheet, one line each:
      "width COL PX" for each of the first eight columns (pixels at 96 dpi),
      "height ROW PX" for each of the first six rows, "colour CELL RRGGBB"
      and "wrap CELL" for cells that have them, "comment CELL TEXT" and
      "condition RANGE OPERATOR FORMULA" for the conditional formats' cell
      value and formula rules. Compare two books with diff.

Talks to LibreOffice through its Python bridge (python3-uno); when this
Python has none, it runs again under /usr/bin/python3. The build never runs
this script.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

PROFILE_SETTINGS = """<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Setup/L10N"><prop oor:name="ooSetupSystemLocale" oor:op="fuse"><value>en-NZ</value></prop></item>
<item oor:path="/org.openoffice.Office.Linguistic/General"><prop oor:name="DefaultLocale" oor:op="fuse"><value>en-NZ</value></prop></item>
</oor:items>
"""

# Texts with macrons, composed and decomposed (O and a combining macron).
WHANGAREI = "Whang\u0101rei"
OTAKI_DECOMPOSED = "O\u0304taki"


class Calc:
    def __init__(self):
        import uno
        self.uno = uno
        self.scratch = tempfile.mkdtemp(prefix="calc-look-")
        profile = os.path.join(self.scratch, "profile")
        os.makedirs(os.path.join(profile, "user"), exist_ok=True)
        with open(os.path.join(profile, "user", "registrymodifications.xcu"), "w", encoding="utf-8") as f:
            f.write(PROFILE_SETTINGS)
        soffice = shutil.which("soffice") or shutil.which("libreoffice")
        if not soffice:
            sys.exit("soffice not found")
        pipe = "brakon-look-%d" % os.getpid()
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
        self.smgr = self.ctx.ServiceManager
        self.desktop = self.smgr.createInstanceWithContext("com.sun.star.frame.Desktop", self.ctx)

    def prop(self, name, value):
        p = self.uno.createUnoStruct("com.sun.star.beans.PropertyValue")
        p.Name, p.Value = name, value
        return p

    def open(self, path=None, filter_name=None):
        url = self.uno.systemPathToFileUrl(os.path.abspath(path)) if path else "private:factory/scalc"
        props = [self.prop("Hidden", True)]
        if filter_name:
            props.append(self.prop("FilterName", filter_name))
        return self.desktop.loadComponentFromURL(url, "_blank", 0, tuple(props))

    def save(self, book, path, filter_name):
        book.storeToURL(self.uno.systemPathToFileUrl(os.path.abspath(path)), (self.prop("FilterName", filter_name),))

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


def hmm(px):
    """Pixels at 96 dpi in hundredths of a millimetre."""
    return round(px * 2540 / 96)


def px(hundredths):
    return round(hundredths * 96 / 2540)


def make(calc, folder):
    from com.sun.star.table import CellAddress  # noqa: F401
    book = calc.open()
    sheet = book.Sheets.getByIndex(0)
    sheet.Name = "Survey"
    cols = sheet.Columns
    # A wide date column (a long date would show ### at the grid's width),
    # a narrow one, a wide text column.
    cols.getByIndex(1).Width = hmm(200)
    cols.getByIndex(2).Width = hmm(40)
    cols.getByIndex(3).Width = hmm(150)
    rows = sheet.Rows
    rows.getByIndex(2).Height = hmm(45)
    rows.getByIndex(3).Height = hmm(60)

    sheet.getCellByPosition(0, 0).setString(WHANGAREI)
    sheet.getCellByPosition(0, 1).setString(OTAKI_DECOMPOSED)
    date = sheet.getCellByPosition(1, 0)
    date.setValue(46372)  # Wednesday 16 December 2026
    loc = calc.uno.createUnoStruct("com.sun.star.lang.Locale")
    loc.Language, loc.Country = "en", "NZ"
    formats = book.NumberFormats
    code = "NNNND MMMM YYYY"
    key = formats.queryKey(code, loc, False)
    if key == -1:
        key = formats.addNew(code, loc)
    date.NumberFormat = key
    sheet.getCellByPosition(2, 0).setValue(7)

    red = sheet.getCellByPosition(3, 0)
    red.setString("Overspent")
    red.CharColor = 0xC9211E
    blue = sheet.getCellByPosition(3, 1)
    blue.setValue(1250.5)
    blue.CharColor = 0x2A6099
    wrapped = sheet.getCellByPosition(3, 3)
    wrapped.setString("Survey of the reserve from " + WHANGAREI + " to \u014ctaki, checked twice")
    wrapped.IsTextWrapped = True

    anns = sheet.Annotations
    addr = calc.uno.createUnoStruct("com.sun.star.table.CellAddress")
    addr.Sheet, addr.Column, addr.Row = 0, 0, 0
    anns.insertNew(addr, "Checked in " + WHANGAREI)
    addr2 = calc.uno.createUnoStruct("com.sun.star.table.CellAddress")
    addr2.Sheet, addr2.Column, addr2.Row = 0, 1, 0
    anns.insertNew(addr2, OTAKI_DECOMPOSED + " survey date")

    # Values for the rules: E1:E6 1..6, F1:F6 10..60, G1:G6 1..6.
    for r in range(6):
        sheet.getCellByPosition(4, r).setValue(r + 1)
        sheet.getCellByPosition(5, r).setValue((r + 1) * 10)
        sheet.getCellByPosition(6, r).setValue(r + 1)

    from com.sun.star.sheet.ConditionOperator import GREATER, BETWEEN, FORMULA

    def rule(rng, props):
        target = sheet.getCellRangeByName(rng)
        cf = target.ConditionalFormat
        cf.addNew(tuple(calc.prop(k, v) for k, v in props))
        target.ConditionalFormat = cf

    rule("E1:E6", [("Operator", GREATER), ("Formula1", "4"), ("StyleName", "Bad")])
    rule("E1:E6", [("Operator", BETWEEN), ("Formula1", "1"), ("Formula2", "2"), ("StyleName", "Good")])
    rule("F1:F6", [("Operator", FORMULA), ("Formula1", "MOD(F1;20)=0"), ("StyleName", "Accent 3")])
    # A colour scale through the newer interface.
    ranges = book.createInstance("com.sun.star.sheet.SheetCellRanges")
    ranges.addRangeAddress(sheet.getCellRangeByName("G1:G6").RangeAddress, False)
    formats_list = sheet.ConditionalFormats
    fid = formats_list.createByRange(ranges)
    for cf in formats_list.ConditionalFormats:
        if cf.ID == fid:
            cf.createEntry(1, 0)  # COLORSCALE
            break

    calc.save(book, os.path.join(folder, "calc-look.ods"), "calc8")
    calc.save(book, os.path.join(folder, "calc-look.xlsx"), "Calc MS Excel 2007 XML")
    book.close(True)


def name_of(col):
    return chr(ord("A") + col)


def read(calc, path):
    filt = "Calc MS Excel 2007 XML" if path.lower().endswith(".dlw") else None
    book = calc.open(path, filt)
    try:
        print("\n".join(read_book(book)))
    finally:
        book.close(True)


def read_book(book):
    sheet = book.Sheets.getByIndex(0)
    out = []
    for c in range(8):
        out.append(f"width {c} {px(sheet.Columns.getByIndex(c).Width)}")
    for r in range(6):
        out.append(f"height {r} {px(sheet.Rows.getByIndex(r).Height)}")
    for r in range(6):
        for c in range(8):
            cell = sheet.getCellByPosition(c, r)
            name = cell.AbsoluteName.split(".")[-1].replace("$", "")
            if cell.CharColor not in (-1, 0):
                out.append(f"colour {name} {cell.CharColor & 0xFFFFFF:06X}")
            if cell.IsTextWrapped:
                out.append(f"wrap {name}")
    for a in sheet.Annotations:
        p = a.Position
        name = sheet.getCellByPosition(p.Column, p.Row).AbsoluteName.split(".")[-1].replace("$", "")
        out.append(f"comment {name} {a.String}")
    seen = set()
    for r in range(6):
        for c in range(8):
            cell = sheet.getCellByPosition(c, r)
            cf = cell.ConditionalFormat
            for i in range(cf.Count):
                e = cf.getByIndex(i)
                line = f"condition {name_of(c)} {e.Operator.value} {e.Formula1} {e.Formula2}"
                if line not in seen:
                    seen.add(line)
                    out.append(line)
    out.append(f"formats {sheet.ConditionalFormats.Length}")
    return out


def main(argv):
    try:
        import uno  # noqa: F401
    except ImportError:
        if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != "/usr/bin/python3":
            return subprocess.call(["/usr/bin/python3", os.path.abspath(__file__)] + argv)
        sys.exit("no Python bridge to LibreOffice")
    if len(argv) != 2 or argv[0] not in ("--make", "--read"):
        print(__doc__)
        return 2
    calc = Calc()
    try:
        if argv[0] == "--make":
            make(calc, argv[1])
        else:
            read(calc, argv[1])
    finally:
        calc.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
