#!/usr/bin/env python3
"""Books made and judged by LibreOffice Calc: the workbook's files as Calc
writes and reads them.

  calc-books.py --merges
      Has Calc make a budget with merged cells in several rows (merges across columns, down rows and over a
      block, one whose covered cell keeps a value, formulas after the
      merges and totals over them), save it as platform/sheet/tests/data/
      calc-merges.ods and calc-merges.xlsx, load each back and write every
      cell's input and shown string, and every merge, into calc-merges.tsv
      beside them: what a reader of the files must give.

  calc-books.py --controls BOOK
      Has Calc open the book of control characters we saved (kept as below)
      and save it again as platform/sheet/tests/data/calc-controls.xlsx:
      the escapes as Calc writes them, for our reader.

  calc-books.py --csv
      Writes platform/sheet/tests/data/calc-csv.csv (the fields of
      CSV_FIELDS, quoted and bare), has Calc import it as New Zealand
      English does, and writes each cell's kind, value and shown string
      into calc-csv.tsv beside it: what our import must read.

  calc-books.py --csv-lines
      Writes the CSV files of CSV_LINES into platform/sheet/tests/data
      (line ends LF, CR LF and CR alone, quoted fields at the ends of
      lines, line ends and stray quotes inside fields, a quote never
      closed), has Calc import each as --csv does, and writes each file's
      sheet name and every cell's kind, value and shown string into calc-csv-lines.tsv
      beside them (a line break in a text as \\n).

  calc-books.py --view
      Has Calc make a survey book with rows and a column hidden and its
      panes frozen at B2, totals over it by SUBTOTAL and AGGREGATE, save
      it as platform/sheet/tests/data/calc-view.ods and calc-view.xlsx,
      and write each total's formula and value, the rows and columns
      hidden, the panes and the columns' widths into calc-view.tsv beside
      them.

  calc-books.py --answers
      Has Calc open platform/sheet/tests/data/hostile-answers.xlsx (made by
      scripts/hostile-files.py), recompute it, and write every cell's
      formula and shown string into hostile-answers.tsv beside it.

  calc-books.py --check BOOK
      Has Calc open a book (one we saved), recompute it, and print its
      sheets' names, its defined names, its merges and every cell with its
      comment as the table above does, control characters as \\xHH: what
      the test of a saved book with such texts expects back, e.g.
        BRAKON_CALC_BOOKS_SAVED=/tmp/x build/rel/platform_sheet_tests \
            --gtest_filter=WorkbookCalcBooks.Control*
        scripts/calc-books.py --check /tmp/x/controls.xlsx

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
    return Calc("calc-merges-")


def col_name(c):
    s = ""
    c += 1
    while c:
        c, r = divmod(c - 1, 26)
        s = chr(65 + r) + s
    return s


def make(calc):
    book = calc.open()
    sheets = book.Sheets
    sheets.getByIndex(0).Name = "Budget"
    sheets.insertNewByName("\u014ctaki", 1)
    budget, otaki = sheets.getByIndex(0), sheets.getByIndex(1)

    def put(sheet, ref, value):
        cell = sheet.getCellRangeByName(ref)
        if isinstance(value, str):
            if value.startswith("="):
                cell.setFormula(value)
            else:
                cell.setString(value)
        else:
            cell.setValue(value)

    cells = [
        ("A1", "Whang\u0101rei district budget"), ("D1", "Total"), ("E1", "=SUM(E3:E6)"),
        ("A2", "Item"), ("B2", "Q1"), ("C2", "Q2"), ("D2", "Q3"), ("E2", "Sum"),
        ("A3", "Rates"), ("B3", 100.5), ("D3", 200.25), ("E3", "=SUM(B3:D3)"),
        ("A4", "Roads"), ("B4", 10), ("C4", 5), ("E4", "=SUM(B4:D4)"),
        ("B5", 20), ("E5", "=SUM(B5:D5)+C4"),
        ("B6", 42.07), ("C6", 3), ("D6", 2), ("E6", "=B6*C6-D6+F6"), ("F6", 40),
        ("A7", "Checked"), ("F7", "=E1-E3"),
        ("A8", "Parks"), ("B8", 1), ("C8", 2), ("D8", 3), ("E8", 4), ("F8", 5), ("G8", "=SUM(A8:F8)"),
    ]
    for ref, v in cells:
        put(budget, ref, v)
    # A value under a merge: Calc keeps it in the covered cell and writes it there.
    put(budget, "C3", 999)
    # Title across four columns (three covered cells, written as one repeated).
    budget.getCellRangeByName("A1:C1").merge(True)
    # Across two columns, the covered one holding a value.
    budget.getCellRangeByName("B3:C3").merge(True)
    # Down two rows, and a block of two by two.
    budget.getCellRangeByName("A4:A5").merge(True)
    budget.getCellRangeByName("C4:D5").merge(True)
    # Across four columns after a formula row.
    budget.getCellRangeByName("A7:E7").merge(True)
    # Two merges in one row.
    budget.getCellRangeByName("A8:B8").merge(True)
    budget.getCellRangeByName("D8:E8").merge(True)

    put(otaki, "A1", "\u014ctaki")
    put(otaki, "D1", 7)
    put(otaki, "E1", "=D1*2+Budget.E1")
    put(otaki, "A2", 1)
    put(otaki, "B2", 2)
    put(otaki, "C2", "=A2+B2")
    otaki.getCellRangeByName("A1:C1").merge(True)
    book.calculateAll()
    calc.save(book, os.path.join(DATA, "calc-merges.ods"), "calc8")
    calc.save(book, os.path.join(DATA, "calc-merges.xlsx"), "Calc MS Excel 2007 XML")
    book.close(True)


def shown(text):
    """Control characters as \\xHH, so that each line stays one line."""
    return "".join("\\x%02X" % ord(c) if ord(c) < 0x20 or ord(c) == 0x7F else c for c in text)


def table(calc, path, everything=False):
    book = calc.open(path)
    book.calculateAll()
    out = []
    if everything:
        out += [f"sheet\t{shown(n)}" for n in book.Sheets.ElementNames]
        # Each sheet's view: rows and columns hidden, panes frozen, the
        # width of its first column without a width of its own.
        for i in range(book.Sheets.Count):
            sheet = book.Sheets.getByIndex(i)
            rows = [r for r in range(200) if not sheet.Rows.getByIndex(r).IsVisible]
            cols = [c for c in range(30) if not sheet.Columns.getByIndex(c).IsVisible]
            widths = sorted({sheet.Columns.getByIndex(c).Width for c in range(30) if sheet.Columns.getByIndex(c).IsVisible})
            out.append(f"view\t{shown(sheet.Name)}\thidden rows {rows}\thidden columns {cols}\twidths {widths}")
        for i in range(book.Sheets.Count):
            sheet = book.Sheets.getByIndex(i)
            for a in sheet.Annotations:
                p = a.Position
                out.append(f"author\t{shown(sheet.Name)}\t{col_name(p.Column)}{p.Row + 1}\t{shown(a.Author)}")
        names = book.NamedRanges
        out += [f"name\t{shown(n)}\t{shown(names.getByName(n).Content)}" for n in names.ElementNames]
    for i in range(book.Sheets.Count):
        sheet = book.Sheets.getByIndex(i)
        cur = sheet.createCursor()
        cur.gotoEndOfUsedArea(False)
        end = cur.RangeAddress
        for r in range(end.EndRow + 1):
            for c in range(end.EndColumn + 1):
                cell = sheet.getCellByPosition(c, r)
                ref = col_name(c) + str(r + 1)
                if sheet.getCellRangeByName(ref).IsMerged:
                    cur2 = sheet.createCursorByRange(sheet.getCellRangeByName(ref))
                    cur2.collapseToMergedArea()
                    a = cur2.RangeAddress
                    out.append(f"merge\t{sheet.Name}\t{col_name(a.StartColumn)}{a.StartRow + 1}:"
                               f"{col_name(a.EndColumn)}{a.EndRow + 1}")
                if cell.Type.value == "EMPTY":
                    continue
                if everything:
                    out.append(f"cell\t{shown(sheet.Name)}\t{ref}\t{shown(cell.Formula)}\t{shown(cell.String)}")
                    if cell.Annotation.String:
                        out.append(f"comment\t{shown(sheet.Name)}\t{ref}\t{shown(cell.Annotation.String)}")
                else:
                    out.append(f"cell\t{sheet.Name}\t{ref}\t{cell.Formula}\t{cell.String}")
    book.close(True)
    return out


# Fields of a CSV file as other programs write them, each quoted in
# column A and, where it holds no comma or quote, bare in column B.
CSV_FIELDS = [
    "1,234.50", "2026-12-16", "$1,500.25", "-2,000", "3/1/2027", "007", "12.5%", "1.5E3", "TRUE", "false",
    "(1,234)", "12:30", "16/12/2026 14:05", "16 Dec 2026", "1 1/4", "12-", "Whang\u0101rei", " 42 ", "0012.50",
    "-$5.00", "2026-12-16T12:30", "31/2/2027", "45,5", "1,23,456", ".5", "-.5", "+3", "1e400", "0x1A", "1.",
    "2026-12-16 08:15:30", "-0", "$0.5", "5/13/2027", "12:30 PM",
]
# LibreOffice's CSV import as New Zealand English reads it: comma, double
# quote, UTF-8, from line 1, no column types, en-NZ (5129), quoted fields
# not kept as text, special numbers (dates, times, percentages) detected.
CSV_OPTIONS = "44,34,76,1,,5129,false,true"


def make_csv(calc):
    path = os.path.join(DATA, "calc-csv.csv")
    with open(path, "w", encoding="utf-8", newline="") as f:
        for v in CSV_FIELDS:
            bare = v if "," not in v and '"' not in v else ""
            f.write('"%s",%s\r\n' % (v.replace('"', '""'), bare))
    url = calc.uno.systemPathToFileUrl(os.path.abspath(path))
    book = calc.desktop.loadComponentFromURL(url, "_blank", 0, (
        calc.prop("Hidden", True), calc.prop("FilterName", "Text - txt - csv (StarCalc)"),
        calc.prop("FilterOptions", CSV_OPTIONS)))
    sheet = book.Sheets.getByIndex(0)
    out = ["# cell\tfield\tkind\tvalue\tshown (LibreOffice Calc, en-NZ CSV import %s, scripts/calc-books.py --csv)"
           % CSV_OPTIONS]
    for r, v in enumerate(CSV_FIELDS):
        for c in range(2):
            cell = sheet.getCellByPosition(c, r)
            kind = cell.Type.value
            if kind == "EMPTY":
                continue
            value = repr(cell.Value) if kind == "VALUE" else ""
            out.append(f"{col_name(c)}{r + 1}\t{v}\t{kind}\t{value}\t{cell.String}")
    book.close(True)
    with open(os.path.join(DATA, "calc-csv.tsv"), "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


# name: the file's bytes.
CSV_LINES = {
    "calc-csv-crlf": b'Name,Value\r\nA,"1"\r\nB,"2"\r\nC,"3"\r\n',
    "calc-csv-cr": b'a,b\r1,2\r3,"x\ry"\r',
    "calc-csv-quotes": (b'a,"b\rc",d\n"a,b"c,d\n"a""b",x\n"a" ,b\n a, "b,c"\n'
                        b'x,"y\r\nz,"w"\n1,2'),
    "calc-csv-unclosed": b'a,b\r\n"c,d\r\ne,f\r\n',
    "calc-csv-notes": (b'Asset,Value,Note\r\n1,"15,555.63","Checked, ok"\r\n'
                       b'2,"1,000.00","Line one\r\nline two"\r\n3,5,""\r\n4,"7",\r\n'),
    "calc-csv-\u014ctaki": '\ufeffName,Town\r\n1,"\u014ctaki"\r\n2,"Whanga\u0304rei"\r\n'.encode("utf-8"),
}


def make_csv_lines(calc):
    out = ["# file\tsheet\tcell\tkind\tvalue\tshown (LibreOffice Calc, en-NZ CSV import %s, scripts/calc-books.py --csv-lines)"
           % CSV_OPTIONS]
    for name, data in CSV_LINES.items():
        path = os.path.join(DATA, name + ".csv")
        with open(path, "wb") as f:
            f.write(data)
        url = calc.uno.systemPathToFileUrl(os.path.abspath(path))
        book = calc.desktop.loadComponentFromURL(url, "_blank", 0, (
            calc.prop("Hidden", True), calc.prop("FilterName", "Text - txt - csv (StarCalc)"),
            calc.prop("FilterOptions", CSV_OPTIONS)))
        sheet = book.Sheets.getByIndex(0)
        cursor = sheet.createCursor()
        cursor.gotoEndOfUsedArea(False)
        end = cursor.RangeAddress
        out.append(f"{name}.csv\t{sheet.Name}\t\t\t\t")
        for r in range(end.EndRow + 1):
            for c in range(end.EndColumn + 1):
                cell = sheet.getCellByPosition(c, r)
                kind = cell.Type.value
                if kind == "EMPTY":
                    continue
                value = repr(cell.Value) if kind == "VALUE" else ""
                out.append(f"{name}.csv\t{sheet.Name}\t{col_name(c)}{r + 1}\t{kind}\t{value}\t"
                           + cell.String.replace("\n", "\\n"))
        book.close(True)
    with open(os.path.join(DATA, "calc-csv-lines.tsv"), "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


# The totals over the survey (column H), each skipping what Calc skips.
VIEW_TOTALS = [
    "=SUBTOTAL(109,D2:D60)", "=SUBTOTAL(9,D2:D60)", "=SUBTOTAL(101,D2:D60)", "=SUBTOTAL(102,D2:D60)",
    "=SUBTOTAL(104,D2:D60)", "=SUBTOTAL(105,D2:D60)", "=SUBTOTAL(103,A2:A60)", "=SUBTOTAL(107,D2:D60)",
    "=AGGREGATE(9,5,E3:E8)", "=AGGREGATE(9,4,E3:E8)", "=AGGREGATE(9,1,E3:E9)", "=AGGREGATE(9,0,E3:E9)",
    "=AGGREGATE(9,7,F2:F8)", "=AGGREGATE(9,6,F2:F8)", "=AGGREGATE(14,5,D2:D60,2)", "=AGGREGATE(4,3,D2:D60)",
    "=SUM(D2:D60)", "=SUBTOTAL(109,C2:C10)",
]
VIEW_HIDDEN_ROWS = [4, 39, 40]  # rows 5, 40 and 41
VIEW_HIDDEN_COLUMNS = [2]       # column C


def make_view(calc):
    # Shown (headless all the same): a hidden book keeps no frozen panes.
    book = calc.desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (calc.prop("Hidden", False),))
    sheet = book.Sheets.getByIndex(0)
    sheet.Name = "Survey"
    sheet.getCellByPosition(0, 0).String = "Site"
    sheet.getCellByPosition(3, 0).String = "Area"
    sheet.getCellByPosition(4, 0).String = "Value"
    for r in range(1, 60):
        sheet.getCellByPosition(0, r).String = ("\u014ctaki " if r % 2 else "Whang\u0101rei ") + str(r)
        sheet.getCellByPosition(2, r).Value = r
        sheet.getCellByPosition(3, r).Value = round(r * 10.25 + (r % 7) * 3.5, 2)
    for r, v in zip(range(2, 9), [450000, 510000, 495000, 620000, 365000, 500000]):
        sheet.getCellByPosition(4, r).Value = v
    # The API's formulas separate arguments with ";".
    sheet.getCellByPosition(4, 8).Formula = "=SUBTOTAL(9;E3:E8)"
    for r, f in zip(range(1, 8), ["1", "2", "=1/0", "4", "=NA()", "6", "7"]):
        sheet.getCellByPosition(5, r).Formula = f
    for r, f in enumerate(VIEW_TOTALS):
        sheet.getCellByPosition(7, r).Formula = f.replace(",", ";")
    for r in VIEW_HIDDEN_ROWS:
        sheet.Rows.getByIndex(r).IsVisible = False
    for c in VIEW_HIDDEN_COLUMNS:
        sheet.Columns.getByIndex(c).IsVisible = False
    sheet.Columns.getByIndex(0).Width = 3500
    controller = book.CurrentController
    controller.setActiveSheet(sheet)
    controller.freezeAtPosition(1, 1)
    book.calculateAll()
    def shown(cell):
        return cell.String if cell.getError() else repr(cell.Value)

    out = ["# kind\tcell\tformula or index\tvalue (LibreOffice Calc, scripts/calc-books.py --view)"]
    for r, f in enumerate(VIEW_TOTALS):
        out.append(f"total\tH{r + 1}\t{f}\t{shown(sheet.getCellByPosition(7, r))}")
    for r in VIEW_HIDDEN_ROWS:
        out.append(f"hidden-row\t\t{r}\t")
    for c in VIEW_HIDDEN_COLUMNS:
        out.append(f"hidden-column\t\t{c}\t")
    out.append("frozen\t\t1,1\t")
    calc.save(book, os.path.join(DATA, "calc-view.ods"), "calc8")
    calc.save(book, os.path.join(DATA, "calc-view.xlsx"), "Calc MS Excel 2007 XML")
    book.close(True)
    # Each file as Calc reads it back: the same totals.
    for name in ("calc-view.ods", "calc-view.xlsx"):
        back = calc.open(os.path.join(DATA, name))
        back.calculateAll()
        s = back.Sheets.getByIndex(0)
        for r, f in enumerate(VIEW_TOTALS):
            if shown(s.getCellByPosition(7, r)) != out[1 + r].split("\t")[3]:
                print(f"{name}: {f} reads {shown(s.getCellByPosition(7, r))}", file=sys.stderr)
        out.append(f"width\t{name}\tB\t{s.Columns.getByIndex(1).Width}")
        back.close(True)
    with open(os.path.join(DATA, "calc-view.tsv"), "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


def main():
    calc = calc_session()
    try:
        if len(sys.argv) == 3 and sys.argv[1] == "--check":
            print("\n".join(table(calc, sys.argv[2], everything=True)))
        elif len(sys.argv) == 3 and sys.argv[1] == "--controls":
            # The book of control characters we saved, saved again by Calc:
            # its escapes as Calc writes them (small hex letters).
            book = calc.open(sys.argv[2])
            book.calculateAll()
            calc.save(book, os.path.join(DATA, "calc-controls.xlsx"), "Calc MS Excel 2007 XML")
            book.close(True)
        elif sys.argv[1:] == ["--answers"]:
            cells = table(calc, os.path.join(DATA, "hostile-answers.xlsx"))
            with open(os.path.join(DATA, "hostile-answers.tsv"), "w", encoding="utf-8") as f:
                f.write("# kind\tsheet\tcell\tformula\tshown (LibreOffice Calc, scripts/calc-books.py --answers)\n")
                f.write("\n".join(cells) + "\n")
        elif sys.argv[1:] == ["--csv"]:
            make_csv(calc)
        elif sys.argv[1:] == ["--view"]:
            make_view(calc)
        elif sys.argv[1:] == ["--csv-lines"]:
            make_csv_lines(calc)
        elif sys.argv[1:] == ["--merges"]:
            make(calc)
            ods = table(calc, os.path.join(DATA, "calc-merges.ods"))
            xlsx = table(calc, os.path.join(DATA, "calc-merges.xlsx"))
            if ods != xlsx:
                print("the .ods and the .xlsx differ as Calc reads them:", file=sys.stderr)
                for a, b in zip(ods, xlsx):
                    if a != b:
                        print(f"  {a}\n  {b}", file=sys.stderr)
            with open(os.path.join(DATA, "calc-merges.tsv"), "w", encoding="utf-8") as f:
                f.write("# kind\tsheet\tcell\tinput\tshown (LibreOffice Calc, scripts/calc-books.py)\n")
                f.write("\n".join(ods) + "\n")
        else:
            sys.exit(__doc__)
    finally:
        calc.close()


if __name__ == "__main__":
    main()
