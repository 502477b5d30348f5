#!/usr/bin/env python3
"""Small hostile workbook files for the import's tests.

  hostile-files.py
      Writes into platform/sheet/tests/data/:
        hostile-reference.ods           a text holding "&#-1;" in content.xml
        hostile-reference-strings.xlsx  "&#-1;" in xl/sharedStrings.xml
        hostile-reference-workbook.xlsx "&#-1;" in a sheet's name in xl/workbook.xml
        hostile-past-last-column.ods    1 in A1 and B1, then 2 and 3 past
                                        column XFD (a repeat of 16,382 empty cells)
        hostile-answers.xlsx            formulas whose answers were unclear:
                                        intersections of long chains, of a
                                        name of two areas, shared formulas
                                        over whole columns and rows
        hostile-randbetween.xlsx        1 to 5 in A1:A5, and twenty
                                        SUMPRODUCT(RANDBETWEEN(A:A+1,A:A+2))
      Each is a few hundred bytes. Calc refuses the first three ("Format
      error discovered in the file in sub-document ...") and opens the last
      with the warning that the maximum number of columns per sheet was
      exceeded, keeping A1 and B1. What Calc answers in hostile-answers.xlsx
      is written beside it by scripts/calc-books.py --answers. The build
      never runs this script.

Standard library only.
"""
import os
import zipfile
from xml.sax.saxutils import escape

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "platform", "sheet", "tests", "data")

ODS_HEAD = ('<?xml version="1.0" encoding="UTF-8"?><office:document-content '
            'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
            'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
            'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"><office:body>'
            '<office:spreadsheet><table:table table:name="Sheet1">')
ODS_TAIL = '</table:table></office:spreadsheet></office:body></office:document-content>'
MANIFEST = ('<?xml version="1.0" encoding="UTF-8"?><manifest:manifest '
            'xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">'
            '<manifest:file-entry manifest:full-path="/" '
            'manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>'
            '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>'
            '</manifest:manifest>')


def write_zip(name, parts):
    with zipfile.ZipFile(os.path.join(HERE, name), "w") as z:
        for part, text in parts:
            info = zipfile.ZipInfo(part, date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_STORED if part == "mimetype" else zipfile.ZIP_DEFLATED
            z.writestr(info, text)


def ods(name, rows):
    write_zip(name, [("mimetype", "application/vnd.oasis.opendocument.spreadsheet"),
                     ("META-INF/manifest.xml", MANIFEST), ("content.xml", ODS_HEAD + rows + ODS_TAIL)])


def number(v):
    return ('<table:table-cell office:value-type="float" office:value="%s"><text:p>%s</text:p>'
            '</table:table-cell>' % (v, v))


def xlsx(name, sheet_name, shared):
    ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
    rel = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
    write_zip(name, [
        ("[Content_Types].xml",
         '<?xml version="1.0" encoding="UTF-8"?><Types '
         'xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
         '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
         '<Default Extension="xml" ContentType="application/xml"/>'
         '<Override PartName="/xl/workbook.xml" '
         'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
         '<Override PartName="/xl/worksheets/sheet1.xml" '
         'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
         '<Override PartName="/xl/sharedStrings.xml" '
         'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
         '</Types>'),
        ("_rels/.rels",
         '<?xml version="1.0" encoding="UTF-8"?><Relationships '
         'xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
         '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % rel),
        ("xl/workbook.xml",
         '<?xml version="1.0" encoding="UTF-8"?><workbook %s xmlns:r="%s"><sheets>'
         '<sheet name="%s" sheetId="1" r:id="rId1"/></sheets></workbook>' % (ns, rel, sheet_name)),
        ("xl/_rels/workbook.xml.rels",
         '<?xml version="1.0" encoding="UTF-8"?><Relationships '
         'xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
         '<Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>'
         '<Relationship Id="rId2" Type="%s/sharedStrings" Target="sharedStrings.xml"/></Relationships>' % (rel, rel)),
        ("xl/worksheets/sheet1.xml",
         '<?xml version="1.0" encoding="UTF-8"?><worksheet %s><sheetData><row r="1">'
         '<c r="A1" t="s"><v>0</v></c><c r="B1"><v>2</v></c></row></sheetData></worksheet>' % ns),
        ("xl/sharedStrings.xml",
         '<?xml version="1.0" encoding="UTF-8"?><sst %s count="1" uniqueCount="1"><si><t>%s</t></si></sst>'
         % (ns, shared)),
    ])


ods("hostile-reference.ods",
    '<table:table-row><table:table-cell office:value-type="string"><text:p>a&#-1;b</text:p>'
    '</table:table-cell></table:table-row>')
xlsx("hostile-reference-strings.xlsx", "Sheet1", "a&#-1;b")
xlsx("hostile-reference-workbook.xlsx", "S&#-1;", "ok")
ods("hostile-past-last-column.ods",
    "<table:table-row>" + number(1) + number(1) + '<table:table-cell table:number-columns-repeated="16382"/>' +
    number(2) + number(3) + "</table:table-row>")


def xlsx_book(name, sheets, names):
    """An .xlsx of sheets [(name, sheetData XML)] and defined names [(name, text)]."""
    ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
    rel = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
    overrides = "".join('<Override PartName="/xl/worksheets/sheet%d.xml" '
                        'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
                        % (i + 1) for i in range(len(sheets)))
    parts = [
        ("[Content_Types].xml",
         '<?xml version="1.0" encoding="UTF-8"?><Types '
         'xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
         '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
         '<Default Extension="xml" ContentType="application/xml"/>'
         '<Override PartName="/xl/workbook.xml" '
         'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
         + overrides + '</Types>'),
        ("_rels/.rels",
         '<?xml version="1.0" encoding="UTF-8"?><Relationships '
         'xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
         '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % rel),
        ("xl/workbook.xml",
         '<?xml version="1.0" encoding="UTF-8"?><workbook %s xmlns:r="%s"><sheets>' % (ns, rel)
         + "".join('<sheet name="%s" sheetId="%d" r:id="rId%d"/>' % (escape(n), i + 1, i + 1)
                   for i, (n, _) in enumerate(sheets))
         + '</sheets><definedNames>'
         + "".join('<definedName name="%s">%s</definedName>' % (escape(n), escape(t)) for n, t in names)
         + '</definedNames><calcPr fullCalcOnLoad="1"/></workbook>'),
        ("xl/_rels/workbook.xml.rels",
         '<?xml version="1.0" encoding="UTF-8"?><Relationships '
         'xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
         + "".join('<Relationship Id="rId%d" Type="%s/worksheet" Target="worksheets/sheet%d.xml"/>'
                   % (i + 1, rel, i + 1) for i in range(len(sheets)))
         + '</Relationships>'),
    ]
    for i, (_, data) in enumerate(sheets):
        parts.append(("xl/worksheets/sheet%d.xml" % (i + 1),
                      '<?xml version="1.0" encoding="UTF-8"?><worksheet %s><sheetData>%s</sheetData></worksheet>'
                      % (ns, data)))
    write_zip(name, parts)


def rows(cells):
    """sheetData of {ref: (kind, text)} cells: kind "n" a number, "f" a
    formula, ("s", ref, si) the master of a shared formula over ref, "c" a
    cell sharing formula si (its text the number)."""
    by_row = {}
    for ref, cell in cells.items():
        row = int(ref.lstrip("ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
        by_row.setdefault(row, []).append((ref, cell))
    out = []
    for row in sorted(by_row):
        out.append('<row r="%d">' % row)
        for ref, cell in by_row[row]:
            kind = cell[0]
            if kind == "n":
                out.append('<c r="%s"><v>%s</v></c>' % (ref, cell[1]))
            elif kind == "f":
                out.append('<c r="%s"><f>%s</f></c>' % (ref, escape(cell[1])))
            elif kind == "s":
                out.append('<c r="%s"><f t="shared" ref="%s" si="%d">%s</f></c>'
                           % (ref, cell[2], cell[3], escape(cell[1])))
            else:
                out.append('<c r="%s"><f t="shared" si="%d"/></c>' % (ref, cell[1]))
        out.append('</row>')
    return "".join(out)


# Data: A1:A3 1, 2, 3; B1:B3 100 (inside neither area of the name); C1:C3
# 4, 5, 5; the name Two the areas A1:A3 and C1:C3.
data = {"A1": ("n", 1), "A2": ("n", 2), "A3": ("n", 3), "B1": ("n", 100), "B2": ("n", 100), "B3": ("n", 100),
        "C1": ("n", 4), "C2": ("n", 5), "C3": ("n", 5)}
chain = "Data!A1:Z100" + " Data!A1:Z100" * 69
answers = {
    # A name of two areas meeting a column, a row, neither.
    "A1": ("f", "SUM(Two Data!C:C)"), "A2": ("f", "SUM(Two Data!A:A)"), "A3": ("f", "SUM(Two Data!2:2)"),
    "A4": ("f", "SUM(Two Data!E:E)"), "A5": ("f", "AREAS(Two Data!2:2)"), "A6": ("f", "COUNT(Two Data!1:2)"),
    "A7": ("f", "SUM(Data!C:C Two)"), "A8": ("f", "SUM(Two Data!B1:C2 Data!2:3)"),
    # Chains of seventy and of 600 ranges; one that meets nowhere.
    "A9": ("f", "SUM(%s)" % chain), "A10": ("f", "SUM(Data!A1:Z100" + " Data!B2:C3" * 599 + ")"),
    "A11": ("f", "SUM(Data!A1:B2" + " Data!C3:D4" * 69 + ")"), "A12": ("f", "Data!C2" + " Data!A1:Z100" * 80),
    # Shared formulas over whole columns and rows, down and across.
    "B1": ("s", "SUM(Data!A:XFD Data!1:1048576)", "B1:B4", 0), "B2": ("c", 0), "B3": ("c", 0), "B4": ("c", 0),
    "C1": ("s", "SUM(Data!A:A Data!1:1)", "C1:C4", 1), "C2": ("c", 1), "C3": ("c", 1), "C4": ("c", 1),
    "D1": ("s", "SUM(Data!A:C Data!1:1048576)", "D1:D3", 2), "D2": ("c", 2), "D3": ("c", 2),
    "E1": ("s", "SUM(Data!1:1048576 Data!A:A)", "E1:G1", 3), "F1": ("c", 3), "G1": ("c", 3),
    "E2": ("s", "SUM(Data!A:XFD Data!2:3)", "E2:G3", 4), "F2": ("c", 4), "G2": ("c", 4),
    "E3": ("c", 4), "F3": ("c", 4), "G3": ("c", 4),
    "E5": ("s", "SUM(Data!A:A)+COUNT(Data!$A:A)+ROWS(Data!A1:A1048576)", "E5:E6", 5), "E6": ("c", 5),
}
# Each shared formula's cells written out as Excel fills it down or across:
# a reference over every row keeps its rows, one over every column its
# columns; the others move. Calc reads the shared ones otherwise (#REF!
# past the sheet's end); its answers here are what each copy computes.
filled = {"B%d" % r: ("f", "SUM(Data!A:XFD Data!1:1048576)") for r in range(1, 5)}
filled.update({"C%d" % r: ("f", "SUM(Data!A:A Data!%d:%d)" % (r, r)) for r in range(1, 5)})
filled.update({"D%d" % r: ("f", "SUM(Data!A:C Data!1:1048576)") for r in range(1, 4)})
filled.update({c + "1": ("f", "SUM(Data!1:1048576 Data!%s:%s)" % (d, d)) for c, d in zip("EFG", "ABC")})
filled.update({c + str(r): ("f", "SUM(Data!A:XFD Data!%d:%d)" % (r, r + 1)) for c in "EFG" for r in (2, 3)})
filled.update({"E%d" % r: ("f", "SUM(Data!A:A)+COUNT(Data!$A:A)+ROWS(Data!A1:A1048576)") for r in (5, 6)})
xlsx_book("hostile-answers.xlsx", [("Data", rows(data)), ("Answers", rows(answers)), ("Filled", rows(filled))],
          [("Two", "Data!$A$1:$A$3,Data!$C$1:$C$3")])

# Twenty draws lifted over a whole column beside a little data: each
# formula draws a million times, one for every row.
xlsx_book("hostile-randbetween.xlsx",
          [("Sheet1", rows(dict([("A%d" % r, ("n", r)) for r in range(1, 6)]
                                + [("B%d" % r, ("f", "SUMPRODUCT(RANDBETWEEN(A:A+1,A:A+2))")) for r in range(1, 21)])))],
          [])
