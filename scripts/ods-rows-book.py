#!/usr/bin/env python3
"""Writes an .ods of N rows as Calc writes such a book (two numbers and six
formulas a row, their results stored, each row ending in the empty cell
that stands for the columns to the sheet's edge), the book
bench/bench_workbook_ods.cpp opens, for timing and measuring the reader
against Calc and across changes:

    scripts/ods-rows-book.py ROWS OUT.ods
"""
import sys
import zipfile


def cell(formula, kind, value):
    c = "<table:table-cell"
    if formula:
        c += f' table:formula="of:={formula}"'
    c += f' office:value-type="{kind}"'
    c += f' office:string-value="{value}"' if kind == "string" else f' office:value="{value}"'
    return c + f' calcext:value-type="{kind}"><text:p>{value}</text:p></table:table-cell>'


def number(v):
    return "%.15g" % v


def main():
    rows, out = int(sys.argv[1]), sys.argv[2]
    parts = ['<?xml version="1.0" encoding="UTF-8"?>\n<office:document-content '
             'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
             'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
             'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
             'xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" '
             'xmlns:calcext="urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0" '
             'office:version="1.3"><office:body><office:spreadsheet><table:table table:name="Sheet1">'
             '<table:table-column table:number-columns-repeated="16384"/>']
    for r in range(1, rows + 1):
        n = str(r)
        a, b = r * 0.5, ((r * 7907) % 1009) / 8.0
        d = b + a * 2
        parts.append("<table:table-row>" + cell("", "float", number(a)) + cell("", "float", number(b)) +
                     cell(f"[.A{n}]*2", "float", number(a * 2)) +
                     cell(f"[.B{n}]+[.C{n}]", "float", number(d)) +
                     cell(f"IF([.D{n}]&gt;100;&quot;big&quot;;&quot;small&quot;)", "string",
                          "big" if d > 100 else "small") +
                     cell(f"ROUND([.D{n}]/3;2)", "float", number(d / 3)) +
                     cell(f"[.C{n}]-[.A{n}]", "float", number(a)) +
                     cell(f"LEN([.E{n}])", "float", "3" if d > 100 else "5") +
                     '<table:table-cell table:number-columns-repeated="16376"/></table:table-row>')
    parts.append("</table:table></office:spreadsheet></office:body></office:document-content>")
    manifest = ('<?xml version="1.0" encoding="UTF-8"?>\n<manifest:manifest '
                'xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.3">'
                '<manifest:file-entry manifest:full-path="/" '
                'manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>'
                '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>'
                '</manifest:manifest>')
    with zipfile.ZipFile(out, "w") as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.spreadsheet")
        z.writestr("META-INF/manifest.xml", manifest, zipfile.ZIP_DEFLATED)
        z.writestr("content.xml", "".join(parts), zipfile.ZIP_DEFLATED)


if __name__ == "__main__":
    main()
