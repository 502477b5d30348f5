#!/usr/bin/env python3
"""Books with tables, structured references and data validations, judged by
LibreOffice Calc.

  calc-tables.py --make
      Writes platform/sheet/tests/data/excel-tables.xlsx the way Excel
      writes such a book (tables in xl/tables/ through the sheets'
      relations, formulas in the file's form of structured references,
      <dataValidations>), has Calc open it and compute it, and writes what
      Calc shows of every formula into excel-tables.tsv beside it (sheet,
      cell, formula as the file has it, value); then has Calc save the book
      again as calc-tables.ods and calc-tables.xlsx: the same book as Calc
      writes it (database ranges, resolved ranges, its validations).

  calc-tables.py --check BOOK
      Has Calc open a book (one we saved), compute it, and print its
      database ranges (Calc's tables), its validations and every formula's
      value: what the saved book must give, e.g.
        BRAKON_CALC_BOOKS_SAVED=/tmp/x build/test/platform_sheet_tests \\
            --gtest_filter='WorkbookTables*'
        scripts/calc-tables.py --check /tmp/x/tables.xlsx

Runs under /usr/bin/python3 (LibreOffice's Python bridge, python3-uno);
the build never runs this script.
"""
import os
import sys
import zipfile
from xml.sax.saxutils import escape, quoteattr

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from calc_session import Calc  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "platform", "sheet", "tests", "data")

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"

# Each sheet: its name, its rows of cells (None: empty; "=...": a formula
# as the file writes it), its tables (name, ref, columns, totals row
# labels/functions/formulas by column, column formulas), its validations.
ASSETS = [
    ["Asset", "Suburb", "Value", "Condition"],
    ["Pump", "Ōtaki", 1000, 3],
    ["Valve", "Levin", 1200, 2],
    ["Pipe", "Ōtaki", 400, 5],
    ["Tank", "Foxton", 2000, 4],
    [],
    ["=SUM(tblAssets[Value])"],
    ["=SUMIFS(tblAssets[Value],tblAssets[Suburb],\"Ōtaki\")"],
    ["=ROWS(tblAssets)"],
    ["=MAX(tblAssets[Condition])"],
    ["=ROWS(tblAssets[#All])"],
    ["=COUNTA(tblAssets[#Headers])"],
    ["=SUM(tblAssets[[Value]:[Condition]])"],
    ["=ROWS(tblAssets[#Data])"],
    ["=INDEX(tblAssets[#Headers],1,3)"],
    ["=COLUMNS(tblAssets[[#All],[Suburb]:[Condition]])"],
    ["=SUM(tblAssets[[#Headers],[#Data],[Value]])"],
    ["=SUMPRODUCT(tblAssets[Value],tblAssets[Condition])"],
    ["=SUMIFS(tblAssets[Value],tblAssets[Suburb],\"O\u0304taki\")"],
    ["=tblassets[[#this row],[value]]"],
]
RATES = [
    ["Item", "Rate", "Cost", None, "=tblRates[[#This Row],[Rate]]"],
    ["Mowing", 10, "=tblRates[[#This Row],[Rate]]*2", None, "=tblRates[[#This Row],[Rate]]"],
    ["Spraying", 25, "=tblRates[[#This Row],[Rate]]*2", None, "=tblRates[[#This Row],[Rate]]"],
    ["Pruning", 40, "=tblRates[[#This Row],[Rate]]*2", None, "=tblRates[[#This Row],[Rate]]"],
    ["Total", None, "=SUBTOTAL(109,tblRates[Cost])"],
    [],
    ["=SUM(tblRates[#Totals])"],
    ["=SUM(tblRates[[#Data],[#Totals],[Cost]])"],
    ["=ROWS(tblRates[#All])"],
    ["=SUM(tblAssets[Value])+SUM(tblRates[Rate])"],
    ["=tblRates[[#This Row],[Rate]]"],
]

SHEETS = [
    ("Assets", ASSETS,
     [("tblAssets", "A1:D5", ["Asset", "Suburb", "Value", "Condition"], None, None)],
     [dict(type="list", sqref="B2:B5", formula1='"Ōtaki,Levin,Foxton"', allowBlank="1",
           showInputMessage="1", showErrorMessage="1", promptTitle="Suburb", prompt="Pick the suburb"),
      dict(type="whole", sqref="D2:D5", formula1="1", formula2="5", allowBlank="1", showErrorMessage="1",
           errorStyle="warning", errorTitle="Condition", error="A grade from 1 to 5"),
      dict(type="decimal", operator="greaterThanOrEqual", sqref="C2:C5", formula1="0", showErrorMessage="1"),
      dict(type="list", sqref="F2", formula1="$B$2:$B$5", showErrorMessage="1")]),
    ("Rates", RATES,
     [("tblRates", "A1:C5", ["Item", "Rate", "Cost"],
       {0: ("Total", None, None), 2: (None, "sum", None)}, {2: "tblRates[[#This Row],[Rate]]*2"})],
     [dict(type="textLength", operator="lessThanOrEqual", sqref="A2:A4", formula1="20", showErrorMessage="1"),
      dict(type="custom", sqref="B2:B4", formula1="B2>0", showErrorMessage="1")]),
]


def col_name(c):
    s = ""
    c += 1
    while c:
        c, r = divmod(c - 1, 26)
        s = chr(65 + r) + s
    return s


def sheet_xml(rows, table_count, validations, strings):
    out = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n',
           f'<worksheet xmlns="{MAIN}" xmlns:r="{REL}"><sheetData>']
    for r, row in enumerate(rows):
        if not row:
            continue
        out.append(f'<row r="{r + 1}">')
        for c, v in enumerate(row):
            ref = f"{col_name(c)}{r + 1}"
            if v is None:
                continue
            if isinstance(v, str) and v.startswith("="):
                out.append(f'<c r="{ref}"><f>{escape(v[1:])}</f></c>')
            elif isinstance(v, str):
                if v not in strings:
                    strings.append(v)
                out.append(f'<c r="{ref}" t="s"><v>{strings.index(v)}</v></c>')
            else:
                out.append(f'<c r="{ref}"><v>{v}</v></c>')
        out.append("</row>")
    out.append("</sheetData>")
    if validations:
        out.append(f'<dataValidations count="{len(validations)}">')
        for v in validations:
            attrs = "".join(f" {k}={quoteattr(x)}" for k, x in v.items() if not k.startswith("formula"))
            out.append(f"<dataValidation{attrs}>")
            for k in ("formula1", "formula2"):
                if k in v:
                    out.append(f"<{k}>{escape(v[k])}</{k}>")
            out.append("</dataValidation>")
        out.append("</dataValidations>")
    out.append('<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>')
    if table_count:
        out.append(f'<tableParts count="{table_count}">')
        out += [f'<tablePart r:id="rId{k + 1}"/>' for k in range(table_count)]
        out.append("</tableParts>")
    out.append("</worksheet>")
    return "".join(out)


def table_xml(tid, name, ref, columns, totals, formulas):
    totals = totals or {}
    formulas = formulas or {}
    first, last = ref.split(":")
    head = f'<table xmlns="{MAIN}" id="{tid}" name="{name}" displayName="{name}" ref="{ref}"'
    if totals:
        head += ' totalsRowCount="1"'
        filter_ref = f"{first}:{last[:-1]}{int(last[-1]) - 1}"
    else:
        head += ' totalsRowShown="0"'
        filter_ref = ref
    out = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n', head + ">",
           f'<autoFilter ref="{filter_ref}"/>', f'<tableColumns count="{len(columns)}">']
    for k, c in enumerate(columns):
        label, function, formula = totals.get(k, (None, None, None))
        attrs = f' id="{k + 1}" name={quoteattr(c)}'
        if label:
            attrs += f" totalsRowLabel={quoteattr(label)}"
        if function:
            attrs += f' totalsRowFunction="{function}"'
        inner = ""
        if k in formulas:
            inner += f"<calculatedColumnFormula>{escape(formulas[k])}</calculatedColumnFormula>"
        out.append(f"<tableColumn{attrs}>{inner}</tableColumn>" if inner else f"<tableColumn{attrs}/>")
    out.append("</tableColumns>")
    out.append('<tableStyleInfo name="TableStyleMedium2" showFirstColumn="0" showLastColumn="0" '
               'showRowStripes="1" showColumnStripes="0"/></table>')
    return "".join(out)


def write_excel_book(path):
    strings = []
    parts = {}
    types = ['<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>',
             '<Default Extension="xml" ContentType="application/xml"/>',
             '<Override PartName="/xl/workbook.xml" ContentType='
             '"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>',
             '<Override PartName="/xl/sharedStrings.xml" ContentType='
             '"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>']
    sheets_xml, wb_rels = [], []
    tid = 0
    for n, (name, rows, tables, validations) in enumerate(SHEETS, 1):
        parts[f"xl/worksheets/sheet{n}.xml"] = sheet_xml(rows, len(tables), validations, strings)
        types.append(f'<Override PartName="/xl/worksheets/sheet{n}.xml" ContentType='
                     '"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>')
        rels = []
        for k, t in enumerate(tables, 1):
            tid += 1
            parts[f"xl/tables/table{tid}.xml"] = table_xml(tid, *t)
            types.append(f'<Override PartName="/xl/tables/table{tid}.xml" ContentType='
                         '"application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml"/>')
            rels.append(f'<Relationship Id="rId{k}" Type="{REL}/table" Target="../tables/table{tid}.xml"/>')
        if rels:
            parts[f"xl/worksheets/_rels/sheet{n}.xml.rels"] = (
                f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="{PKG}">'
                + "".join(rels) + "</Relationships>")
        sheets_xml.append(f'<sheet name="{name}" sheetId="{n}" r:id="rId{n}"/>')
        wb_rels.append(f'<Relationship Id="rId{n}" Type="{REL}/worksheet" Target="worksheets/sheet{n}.xml"/>')
    k = len(SHEETS)
    wb_rels.append(f'<Relationship Id="rId{k + 1}" Type="{REL}/sharedStrings" Target="sharedStrings.xml"/>')
    parts["xl/workbook.xml"] = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                                f'<workbook xmlns="{MAIN}" xmlns:r="{REL}"><sheets>{"".join(sheets_xml)}</sheets>'
                                '<calcPr calcId="191029" fullCalcOnLoad="1"/></workbook>')
    parts["xl/_rels/workbook.xml.rels"] = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                                           f'<Relationships xmlns="{PKG}">{"".join(wb_rels)}</Relationships>')
    parts["xl/sharedStrings.xml"] = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                                     f'<sst xmlns="{MAIN}" count="{len(strings)}" uniqueCount="{len(strings)}">'
                                     + "".join(f"<si><t>{escape(s)}</t></si>" for s in strings) + "</sst>")
    parts["_rels/.rels"] = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="{PKG}">'
                            f'<Relationship Id="rId1" Type="{REL}/officeDocument" Target="xl/workbook.xml"/>'
                            "</Relationships>")
    parts["[Content_Types].xml"] = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Types xmlns='
                                    '"http://schemas.openxmlformats.org/package/2006/content-types">'
                                    + "".join(types) + "</Types>")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name in ["[Content_Types].xml"] + sorted(n for n in parts if n != "[Content_Types].xml"):
            zi = zipfile.ZipInfo(name, (2026, 1, 1, 0, 0, 0))
            zi.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(zi, parts[name])


def shown(cell):
    """A cell's value as the tsv keeps it: its number, or its text."""
    from com.sun.star.table.CellContentType import FORMULA  # noqa: F401
    err = cell.getError()
    if err:
        return cell.getString()
    t = cell.FormulaResultType2.value if hasattr(cell.FormulaResultType2, "value") else cell.FormulaResultType2
    if t in ("TEXT", 2):
        return cell.getString()
    return repr(cell.getValue()).rstrip("0").rstrip(".") if "." in repr(cell.getValue()) else repr(cell.getValue())


def report(book, formulas=None):
    """Each formula's sheet, cell and value, Calc's database ranges and its
    validations."""
    lines = []
    sheets = book.Sheets
    for si in range(sheets.Count):
        sh = sheets.getByIndex(si)
        cur = sh.createCursor()
        cur.gotoEndOfUsedArea(False)
        for r in range(cur.RangeAddress.EndRow + 1):
            for c in range(cur.RangeAddress.EndColumn + 1):
                cell = sh.getCellByPosition(c, r)
                if cell.getFormula().startswith("="):
                    lines.append(("cell", sh.Name, f"{col_name(c)}{r + 1}", cell.getFormula(), shown(cell)))
        for c in range(cur.RangeAddress.EndColumn + 1):
            for r in range(cur.RangeAddress.EndRow + 1):
                cell = sh.getCellByPosition(c, r)
                v = cell.Validation
                if v.Type.value != "ANY":
                    lines.append(("validation", sh.Name, f"{col_name(c)}{r + 1}", v.Type.value,
                                  v.getFormula1() + ("|" + v.getFormula2() if v.getFormula2() else "")))
    ranges = book.DatabaseRanges
    for name in ranges.ElementNames:
        a = ranges.getByName(name).DataArea
        lines.append(("table", name, sheets.getByIndex(a.Sheet).Name,
                      f"{col_name(a.StartColumn)}{a.StartRow + 1}:{col_name(a.EndColumn)}{a.EndRow + 1}",
                      str(ranges.getByName(name).ContainsHeader)))
    return lines


def make():
    path = os.path.join(DATA, "excel-tables.xlsx")
    write_excel_book(path)
    calc = Calc("calc-tables-")
    try:
        book = calc.open(path)
        book.calculateAll()
        lines = report(book)
        with open(os.path.join(DATA, "excel-tables.tsv"), "w", encoding="utf-8") as f:
            f.write("# sheet\tcell\tvalue (Calc 7.4 opening excel-tables.xlsx)\n")
            for line in lines:
                if line[0] == "cell":
                    f.write(f"{line[1]}\t{line[2]}\t{line[4]}\n")
        for line in lines:
            print("\t".join(line))
        calc.save(book, os.path.join(DATA, "calc-tables.ods"), "calc8")
        calc.save(book, os.path.join(DATA, "calc-tables.xlsx"), "Calc Office Open XML")
        book.close(True)
    finally:
        calc.close()


def check(path):
    calc = Calc("calc-tables-check-")
    try:
        book = calc.open(path)
        book.calculateAll()
        for line in report(book):
            print("\t".join(line))
        book.close(True)
    finally:
        calc.close()


if __name__ == "__main__":
    if len(sys.argv) == 2 and sys.argv[1] == "--make":
        make()
    elif len(sys.argv) == 3 and sys.argv[1] == "--check":
        check(sys.argv[2])
    else:
        sys.exit(__doc__)
