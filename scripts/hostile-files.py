#!/usr/bin/env python3
"""Small hostile workbook files for the import's tests.

  hostile-files.py
      Writes into platform/sheet/tests/data/:
        hostile-reference.ods           a text holding "&#-1;" in content.xml
        hostile-reference-strings.xlsx  "&#-1;" in xl/sharedStrings.xml
        hostile-reference-workbook.xlsx "&#-1;" in a sheet's name in xl/workbook.xml
        hostile-past-last-column.ods    1 in A1 and B1, then 2 and 3 past
                                        column XFD (a repeat of 16,382 empty cells)
      Each is a few hundred bytes. Calc refuses the first three ("Format
      error discovered in the file in sub-document ...") and opens the last
      with the warning that the maximum number of columns per sheet was
      exceeded, keeping A1 and B1. The build never runs this script.

Standard library only.
"""
import os
import zipfile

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
