#!/usr/bin/env python3
"""Truth values in files LibreOffice Calc writes and reads.

  truth-files.py make
      Writes platform/sheet/tests/data/calc-truth.fods (truth values stored
      as such beside numbers, texts, a text "TRUE" and formulas, some
      repeated over columns and rows) and has Calc convert it into
      calc-truth.ods and calc-truth.xlsx beside it. The workbook's tests
      read those files; the build never runs this script.

  truth-files.py check BOOK.xlsx
      Has Calc load a workbook we wrote (without computing it again), and
      prints each cell of its first sheet as Calc keeps it: its kind
      (boolean, float, string) and value. The test writes our books of
      Calc's files there when asked:
        BRAKON_TRUTH_XLSX=/tmp/x QT_QPA_PLATFORM=offscreen
            build/dev/platform_sheet_tests --gtest_filter=WorkbookTruth.TruthValuesComeBack*
        scripts/truth-files.py check /tmp/x/truth-from-ods.xlsx

Needs LibreOffice (soffice) on the PATH. Standard library only.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "platform", "sheet", "tests", "data")

FODS = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:automatic-styles>
 <number:boolean-style style:name="N1"><number:boolean/></number:boolean-style>
 <style:style style:name="ce1" style:family="table-cell" style:data-style-name="N1"/>
</office:automatic-styles>
<office:body><office:spreadsheet>
<table:table table:name="Truth">
<table:table-row>
 <table:table-cell table:style-name="ce1" office:value-type="boolean" office:boolean-value="true"><text:p>TRUE</text:p></table:table-cell>
 <table:table-cell table:style-name="ce1" office:value-type="boolean" office:boolean-value="false" table:number-columns-repeated="3"><text:p>FALSE</text:p></table:table-cell>
</table:table-row>
<table:table-row>
 <table:table-cell office:value-type="float" office:value="5"><text:p>5</text:p></table:table-cell>
 <table:table-cell office:value-type="string"><text:p>Whangārei</text:p></table:table-cell>
 <table:table-cell office:value-type="string"><text:p>TRUE</text:p></table:table-cell>
 <table:table-cell office:value-type="string"><text:p>O\u0304taki</text:p></table:table-cell>
</table:table-row>
<table:table-row>
 <table:table-cell table:formula="of:=[.A1]+1" office:value-type="float" office:value="2"><text:p>2</text:p></table:table-cell>
 <table:table-cell table:style-name="ce1" table:formula="of:=AND([.A1];[.B1])" office:value-type="boolean" office:boolean-value="false"><text:p>FALSE</text:p></table:table-cell>
 <table:table-cell table:formula="of:=SUM([.A1:.D2])" office:value-type="float" office:value="5"><text:p>5</text:p></table:table-cell>
 <table:table-cell table:formula="of:=COUNTIF([.A1:.D1];1=1)" office:value-type="float" office:value="1"><text:p>1</text:p></table:table-cell>
</table:table-row>
<table:table-row table:number-rows-repeated="2">
 <table:table-cell table:style-name="ce1" office:value-type="boolean" office:boolean-value="true"><text:p>TRUE</text:p></table:table-cell>
 <table:table-cell office:value-type="float" office:value="0"><text:p>0</text:p></table:table-cell>
</table:table-row>
</table:table>
</office:spreadsheet></office:body>
</office:document>
"""


def soffice(scratch, source, convert_to, recalc):
    exe = shutil.which("soffice") or shutil.which("libreoffice")
    if not exe:
        sys.exit("soffice not found")
    profile = os.path.join(scratch, "profile")
    os.makedirs(os.path.join(profile, "user"), exist_ok=True)
    mode = "0" if recalc else "1"  # 0 always, 1 never
    with open(os.path.join(profile, "user", "registrymodifications.xcu"), "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<oor:items xmlns:oor="http://openoffice.org/2001/registry" '
                'xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">\n'
                '<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" '
                f'oor:op="fuse"><value>{mode}</value></prop></item>\n'
                '<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="ODFRecalcMode" '
                f'oor:op="fuse"><value>{mode}</value></prop></item>\n</oor:items>\n')
    out = os.path.join(scratch, "out")
    os.makedirs(out, exist_ok=True)
    r = subprocess.run([exe, "-env:UserInstallation=file://" + profile, "--headless", "--norestore",
                        "--convert-to", convert_to, "--outdir", out, source], capture_output=True, text=True, timeout=600)
    if r.returncode != 0:
        sys.exit(f"soffice failed ({r.returncode}):\n{r.stdout}\n{r.stderr}")
    return out


def make():
    fods = os.path.join(DATA, "calc-truth.fods")
    with open(fods, "w", encoding="utf-8", newline="\n") as f:
        f.write(FODS)
    with tempfile.TemporaryDirectory() as scratch:
        for ext, filt in (("ods", "ods"), ("xlsx", 'xlsx:Calc MS Excel 2007 XML')):
            out = soffice(scratch, fods, filt, recalc=False)
            shutil.copy(os.path.join(out, "calc-truth." + ext), os.path.join(DATA, "calc-truth." + ext))
    print("made calc-truth.ods and calc-truth.xlsx")


def check(book):
    with tempfile.TemporaryDirectory() as scratch:
        out = soffice(scratch, os.path.abspath(book), "fods", recalc=False)
        name = os.path.splitext(os.path.basename(book))[0] + ".fods"
        with open(os.path.join(out, name), encoding="utf-8") as f:
            xml = f.read()
    table = xml[xml.index("<table:table "):xml.index("</table:table>")]
    for r, row in enumerate(re.findall(r"<table:table-row[^>]*>(.*?)</table:table-row>", table, re.S)):
        c = 0
        for cell in re.finditer(r"<table:table-cell([^>]*?)(/>|>(.*?)</table:table-cell>)", row, re.S):
            attrs = cell.group(1)
            rep = re.search(r'table:number-columns-repeated="(\d+)"', attrs)
            kind = re.search(r'office:value-type="(\w+)"', attrs)
            if kind:
                value = re.search(r'office:(?:boolean-value|value)="([^"]*)"', attrs)
                text = re.sub(r"<[^>]+>", "", cell.group(3) or "")
                print(f"{chr(65 + c)}{r + 1}\t{kind.group(1)}\t{value.group(1) if value else text}")
            c += int(rep.group(1)) if rep else 1


if __name__ == "__main__":
    if len(sys.argv) == 2 and sys.argv[1] == "make":
        make()
    elif len(sys.argv) == 3 and sys.argv[1] == "check":
        check(sys.argv[2])
    else:
        sys.exit(__doc__)
