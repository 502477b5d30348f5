#!/usr/bin/python3
"""LibreOffice Calc in New Zealand English as the judge of General numbers
in narrow columns.

  calc-general-widths.py FILE
      Puts each number of FILE (one a line) in three cells of the General
      format, in columns 6, 7 and 11.5 digits of Calc's default font wide
      (11.5 is its default width), prints the book to PDF and prints what
      each cell shows there: the number, then the three strings, tab
      separated.

The workbook's tests record these answers as data; the build never runs
this script. Needs LibreOffice (soffice), its Python bridge (python3-uno,
for the system's /usr/bin/python3) and pdftotext.
"""
import importlib.util
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("entry_judge", os.path.join(HERE, "calc-entry-judge.py"))
judge = importlib.util.module_from_spec(spec)
spec.loader.exec_module(judge)

# Column widths in 1/100 mm: digits of 556/1000 em at 10 pt.
DIGITS = (6, 7, 11.5)
WIDTHS = [round(d * 5.56 * 2540 / 72) for d in DIGITS]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as f:
        values = [l.strip() for l in f if l.strip()]
    import shutil
    import time
    import uno
    profile = tempfile.mkdtemp(prefix="calc-general-widths")
    os.makedirs(os.path.join(profile, "user"))
    with open(os.path.join(profile, "user", "registrymodifications.xcu"), "w", encoding="utf-8") as f:
        f.write(judge.SETTINGS)
    port = judge.free_port()
    office = subprocess.Popen(
        ["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--norestore", "--invisible",
         f"--accept=socket,host=localhost,port={port};urp;"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        ctx = None
        for _ in range(120):
            try:
                ctx = resolver.resolve(f"uno:socket,host=localhost,port={port};urp;StarOffice.ComponentContext")
                break
            except Exception:
                time.sleep(0.5)
        if ctx is None:
            sys.exit("soffice did not answer")
        desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
        doc = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (judge.prop("Hidden", True),))
        sheet = doc.Sheets.getByIndex(0)
        # Bars between the cells tell the columns apart in the text of the PDF.
        cols = sheet.getColumns()
        for k, w in enumerate(WIDTHS):
            cols.getByIndex(2 * k + 1).Width = w
        for row, v in enumerate(values):
            for k in range(len(WIDTHS) + 1):
                sheet.getCellByPosition(2 * k, row).setString("|")
            for k in range(len(WIDTHS)):
                sheet.getCellByPosition(2 * k + 1, row).setValue(float(v))
        out = os.path.join(profile, "widths.pdf")
        doc.storeToURL("file://" + out, (judge.prop("FilterName", "calc_pdf_Export"),))
        doc.close(True)
        try:
            desktop.terminate()
        except Exception:
            pass
        office.wait(timeout=60)
        text = subprocess.run(["pdftotext", "-layout", out, "-"], capture_output=True, text=True, check=True).stdout
        rows = [l for l in text.split("\n") if l.count("|") == len(WIDTHS) + 1]
        for v, line in zip(values, rows):
            shown = [p.strip() for p in line.split("|")[1:-1]]
            print(v + "\t" + "\t".join(shown))
    finally:
        if office.poll() is None:
            office.kill()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    main()
