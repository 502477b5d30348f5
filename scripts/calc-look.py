#!/usr/bin/env python3
"""LibreOffice Calc makes and reads books whose look the workbook keeps.

  calc-look.py --make DIR
      Has Calc (New Zealand English) make a small survey book with column
      widths and row heights of its own, font colours, wrapped text,
      comments and conditional formats (a cell-value rule, a formula rule,
      a colour scale), and save it as DIR/calc-look.ods and
      DIR/calc-look.xlsx (checked in as platform/sheet/tests/data/).

  calc-look.py --make-conditions DIR
      Has Calc make a small rainfall book of conditional formats: a text
      rule (a cell equal to Whangārei), a cell-value rule, a formula rule
      with relative and fixed references ($B2>AVERAGE($B$2:$B$7)), a row
      rule (MOD(ROW();2)=0), a colour scale, a data bar, an icon set, a
      date rule (today) and a text rule (begins with "Whanga"), saved as
      DIR/calc-conditions.ods and DIR/calc-conditions.xlsx.

  calc-look.py --make-condition-kinds DIR
      Has Calc make a book of the other kinds of conditions, a column each:
      above and below the average, top and bottom ranks, duplicates,
      errors, text rules (ends with, contains, does not contain), not
      between, and two date periods; saved as DIR/calc-condition-kinds.ods.

  calc-look.py --read-conditions BOOK
      Prints the conditional formats Calc reads from a book, one line each:
      "format RANGES" then "  rule KIND OPERATOR FORMULA1 FORMULA2 STYLE"
      (formulas as seen from the range's top-left cell).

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
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from calc_session import Calc  # noqa: E402

PROFILE_SETTINGS = """<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Setup/L10N"><prop oor:name="ooSetupSystemLocale" oor:op="fuse"><value>en-NZ</value></prop></item>
<item oor:path="/org.openoffice.Office.Linguistic/General"><prop oor:name="DefaultLocale" oor:op="fuse"><value>en-NZ</value></prop></item>
</oor:items>
"""

# Texts with macrons, composed and decomposed (O and a combining macron).
WHANGAREI = "Whang\u0101rei"
OTAKI_DECOMPOSED = "O\u0304taki"


def calc_session():
    """LibreOffice Calc in New Zealand English (scripts/calc_session.py)."""
    return Calc("calc-look-", profile_settings=PROFILE_SETTINGS)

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


def make_conditions(calc, folder):
    from com.sun.star.sheet.ConditionOperator import GREATER, EQUAL, FORMULA
    book = calc.open()
    sheet = book.Sheets.getByIndex(0)
    sheet.Name = "Rain"
    # A cell style of its own for the formula rule: a clear blue fill.
    styles = book.StyleFamilies.getByName("CellStyles")
    rainy = book.createInstance("com.sun.star.style.CellStyle")
    styles.insertByName("Rainy", rainy)
    rainy.CellBackColor = 0x99CCFF
    rainy.CharColor = 0x000080
    places = [WHANGAREI, "\u014ctaki", "Whanga\u0304rei", "Nelson", WHANGAREI, "Gisborne"]
    rain = [10, 50, 20, 80, 30, 60]  # average 41.67: rows 3, 5 and 7 over it
    sheet.getCellByPosition(0, 0).setString("Place")
    sheet.getCellByPosition(1, 0).setString("Rain")
    sheet.getCellByPosition(2, 0).setString("Days")
    for r in range(6):
        sheet.getCellByPosition(0, r + 1).setString(places[r])
        sheet.getCellByPosition(1, r + 1).setValue(rain[r])
        sheet.getCellByPosition(2, r + 1).setValue(r + 1)
        sheet.getCellByPosition(3, r + 1).setValue(r + 1)
        sheet.getCellByPosition(4, r + 1).setValue((r + 1) * 3)
        sheet.getCellByPosition(5, r + 1).setValue(7 - r)
        sheet.getCellByPosition(6, r + 1).setValue(r * r)
        sheet.getCellByPosition(7, r + 1).setValue(46372 + r - 1)  # from the day before Wednesday 16 December 2026
        sheet.getCellByPosition(8, r + 1).setString(places[r])

    def rule(rng, props):
        target = sheet.getCellRangeByName(rng)
        cf = target.ConditionalFormat
        top = target.RangeAddress
        pos = calc.uno.createUnoStruct("com.sun.star.table.CellAddress")
        pos.Sheet, pos.Column, pos.Row = 0, top.StartColumn, top.StartRow
        cf.addNew(tuple(calc.prop(k, v) for k, v in props) + (calc.prop("SourcePosition", pos),))
        target.ConditionalFormat = cf

    rule("A2:A7", [("Operator", EQUAL), ("Formula1", '"' + WHANGAREI + '"'), ("StyleName", "Good")])
    rule("B2:B7", [("Operator", GREATER), ("Formula1", "70"), ("StyleName", "Bad")])
    rule("C2:C7", [("Operator", FORMULA), ("Formula1", "$B2>AVERAGE($B$2:$B$7)"), ("StyleName", "Rainy")])
    rule("D2:D7", [("Operator", FORMULA), ("Formula1", "MOD(ROW();2)=0"), ("StyleName", "Accent 3")])
    formats_list = sheet.ConditionalFormats
    for rng, kind in (("E2:E7", 1), ("F2:F7", 2), ("G2:G7", 3)):  # colour scale, data bar, icon set
        ranges = book.createInstance("com.sun.star.sheet.SheetCellRanges")
        ranges.addRangeAddress(sheet.getCellRangeByName(rng).RangeAddress, False)
        fid = formats_list.createByRange(ranges)
        for cf in formats_list.ConditionalFormats:
            if cf.ID == fid:
                cf.createEntry(kind, 0)
                break
    # Calc's interface cannot be given the scales' entries (it stops), so
    # they go into the book's flat text, which Calc then reads and saves:
    # red at the least to green at the most, a blue bar, arrows by thirds.
    flat = os.path.join(calc.scratch, "conditions.fods")
    calc.save(book, flat, "OpenDocument Spreadsheet Flat XML")
    book.close(True)
    with open(flat, encoding="utf-8") as f:
        text = f.read()
    scales = [
        (r"<calcext:color-scale/>",
         '<calcext:color-scale><calcext:color-scale-entry calcext:value="0" calcext:type="minimum" calcext:color="#f8696b"/>'
         '<calcext:color-scale-entry calcext:value="0" calcext:type="maximum" calcext:color="#63be7b"/></calcext:color-scale>'),
        (r'(<calcext:data-bar [^>]*)calcext:positive-color="#000000"([^>]*>)\s*<calcext:formatting-entry[^>]*/>\s*'
         r'<calcext:formatting-entry[^>]*/>',
         r'\1calcext:positive-color="#2a6099"\2<calcext:formatting-entry calcext:value="0" calcext:type="minimum"/>'
         r'<calcext:formatting-entry calcext:value="0" calcext:type="maximum"/>'),
        (r'<calcext:icon-set calcext:icon-set-type="3Arrows"/>',
         '<calcext:icon-set calcext:icon-set-type="3Arrows"><calcext:formatting-entry calcext:value="0" calcext:type="percent"/>'
         '<calcext:formatting-entry calcext:value="33" calcext:type="percent"/>'
         '<calcext:formatting-entry calcext:value="67" calcext:type="percent"/></calcext:icon-set>'),
        # Two kinds Calc's interface does not make either, on H and I: a
        # date rule (today) and a text rule (the place begins with "Whanga").
        (r"</calcext:conditional-formats>",
         '<calcext:conditional-format calcext:target-range-address="Rain.H2:Rain.H7">'
         '<calcext:date-is calcext:date="today" calcext:style="Bad"/></calcext:conditional-format>'
         '<calcext:conditional-format calcext:target-range-address="Rain.I2:Rain.I7">'
         '<calcext:condition calcext:apply-style-name="Good" calcext:value="begins-with(&quot;Whanga&quot;)" '
         'calcext:base-cell-address="Rain.I2"/></calcext:conditional-format></calcext:conditional-formats>'),
    ]
    import re
    for old, new in scales:
        text, n = re.subn(old, new, text)
        if n != 1:
            sys.exit("Calc wrote a scale otherwise than " + old)
    with open(flat, "w", encoding="utf-8") as f:
        f.write(text)
    book = calc.open(flat)
    calc.save(book, os.path.join(folder, "calc-conditions.ods"), "calc8")
    calc.save(book, os.path.join(folder, "calc-conditions.xlsx"), "Calc MS Excel 2007 XML")
    book.close(True)


def make_condition_kinds(calc, folder):
    """The kinds of conditions beside those of make_conditions, each on a
    column of its own, saved by Calc as DIR/calc-condition-kinds.ods."""
    import re
    from com.sun.star.sheet.ConditionOperator import GREATER
    book = calc.open()
    sheet = book.Sheets.getByIndex(0)
    sheet.Name = "Kinds"
    places = [WHANGAREI, "\u014ctaki", "Whanga\u0304rei", "Nelson", "Gisborne", "\u014ctaki"]
    for c, head in enumerate(["Average", "Top", "Twice", "Errors", "Texts", "Outside", "Dates"]):
        sheet.getCellByPosition(c, 0).setString(head)
    for r in range(6):
        for c in range(4):
            sheet.getCellByPosition(c, r + 1).setValue([10, 50, 20, 80, 30, 50][r] + c)
        sheet.getCellByPosition(3, r + 1).setFormula("=1/0" if r == 2 else "=%d" % (r * 3))
        sheet.getCellByPosition(4, r + 1).setString(places[r])
        sheet.getCellByPosition(5, r + 1).setValue(r * 10)
        sheet.getCellByPosition(6, r + 1).setValue(46372 + r - 3)
    # One rule through Calc's interface, so that it writes the formats'
    # element; the others go into the book's flat text beside it.
    target = sheet.getCellRangeByName("F2:F7")
    cf = target.ConditionalFormat
    cf.addNew((calc.prop("Operator", GREATER), calc.prop("Formula1", "45"), calc.prop("StyleName", "Bad")))
    target.ConditionalFormat = cf
    flat = os.path.join(calc.scratch, "kinds.fods")
    calc.save(book, flat, "OpenDocument Spreadsheet Flat XML")
    book.close(True)
    with open(flat, encoding="utf-8") as f:
        text = f.read()

    def cond(style, value, base):
        return (f'<calcext:condition calcext:apply-style-name="{style}" calcext:value="{value}" '
                f'calcext:base-cell-address="Kinds.{base}"/>')

    def fmt(rng, *rules):
        first, last = rng.split(":")
        return (f'<calcext:conditional-format calcext:target-range-address="Kinds.{first}:Kinds.{last}">'
                + "".join(rules) + "</calcext:conditional-format>")

    q = "&quot;"
    kinds = "".join([
        fmt("A2:A7", cond("Good", "above-average", "A2"), cond("Bad", "below-equal-average", "A2")),
        fmt("B2:B7", cond("Good", "top-elements(2)", "B2"), cond("Bad", "bottom-percent(25)", "B2")),
        fmt("C2:C7", cond("Good", "duplicate", "C2"), cond("Bad", "unique", "C2")),
        fmt("D2:D7", cond("Bad", "is-error", "D2"), cond("Good", "is-no-error", "D2")),
        fmt("E2:E7", cond("Good", f"ends-with({q}rei{q})", "E2"), cond("Bad", f"contains-text({q}\u014ctaki{q})", "E2"),
            cond("Accent 3", f"not-contains-text({q}x{q})", "E2")),
        fmt("F2:F7", cond("Good", "not-between(20,40)", "F2")),
        fmt("G2:G7", '<calcext:date-is calcext:date="last-7-days" calcext:style="Good"/>',
            '<calcext:date-is calcext:date="this-month" calcext:style="Bad"/>'),
    ])
    text, n = re.subn(r"</calcext:conditional-formats>", lambda m: kinds + m.group(0), text)
    if n != 1:
        sys.exit("Calc wrote no conditional formats")
    with open(flat, "w", encoding="utf-8") as f:
        f.write(text)
    book = calc.open(flat)
    calc.save(book, os.path.join(folder, "calc-condition-kinds.ods"), "calc8")
    book.close(True)


def read_conditions(calc, path):
    filt = "Calc MS Excel 2007 XML" if path.lower().endswith(".dlw") else None
    book = calc.open(path, filt)
    kinds = {0: "condition", 1: "colorscale", 2: "databar", 3: "iconset", 4: "date"}
    try:
        sheet = book.Sheets.getByIndex(0)
        for cf in sheet.ConditionalFormats.ConditionalFormats:
            names = []
            for a in cf.Range.RangeAddresses:
                first = sheet.getCellByPosition(a.StartColumn, a.StartRow).AbsoluteName.split(".")[-1].replace("$", "")
                last = sheet.getCellByPosition(a.EndColumn, a.EndRow).AbsoluteName.split(".")[-1].replace("$", "")
                names.append(first + ":" + last)
            print("format " + " ".join(names))
            for i in range(cf.Count):
                e = cf.getByIndex(i)
                kind = kinds.get(e.Type, str(e.Type))
                if e.Type == 0:
                    print(f"  rule {kind} {e.Operator} {e.Formula1} {e.Formula2} {e.StyleName}")
                elif e.Type == 4:
                    print(f"  rule {kind} {e.StyleName}")
                else:
                    print(f"  rule {kind}")
    finally:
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
    if len(argv) != 2 or argv[0] not in ("--make", "--read", "--make-conditions", "--make-condition-kinds",
                                          "--read-conditions"):
        print(__doc__)
        return 2
    calc = calc_session()
    try:
        if argv[0] == "--make":
            make(calc, argv[1])
        elif argv[0] == "--make-conditions":
            make_conditions(calc, argv[1])
        elif argv[0] == "--make-condition-kinds":
            make_condition_kinds(calc, argv[1])
        elif argv[0] == "--read-conditions":
            read_conditions(calc, argv[1])
        else:
            read(calc, argv[1])
    finally:
        calc.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
