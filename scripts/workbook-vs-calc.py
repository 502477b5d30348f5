#!/usr/bin/python3
"""Times ordinary books in the data-link workbook beside LibreOffice Calc.

Writes each book as .xlsx (running totals, shares of a total, COUNTIF and
SUMIF over place names with macrons, MATCH and VLOOKUP over a table, an
approximate VLOOKUP over sorted keys; 10,000 and 100,000 rows), then in one
run has LibreOffice headless load and compute each (python3-uno,
calculateAll) and the project's brakon_workbook_calc load and compute the
same files. Each side's time for an empty book is taken off its times.

    scripts/workbook-vs-calc.py [--rows 10000,100000] [--tool PATH] [--keep DIR]

Needs python3-openpyxl, python3-uno and libreoffice-calc-nogui (Debian),
and the tool built: cmake --build build/release --target brakon_workbook_calc
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

PLACES = ["Whangārei", "Ōtaki", "Tāmaki", "Pōneke", "Rotorua", "Kirikiriroa",
          "Ōtautahi", "Ōamaru", "Whakatāne", "Tūranga", "Taupō", "Ōpōtiki"]


def site(k, rows):
    groups = max(1, rows // 8)
    g = (k * 7919) % groups
    return f"{PLACES[g % len(PLACES)]} {g}"


def number(k):
    return ((k * 104729) % 997) / 8.0


def sought(k, rows):
    j = (k * 7919) % rows + 1
    return 2.0 * j + (1 if k % 5 == 0 else 0)


SHAPES = {
    "running totals": lambda k: f"=SUM($A$1:A{k})",
    "shares": lambda k: f"=A{k}/SUM(A:A)",
    "COUNTIF": lambda k: f"=COUNTIF(A:A,A{k})",
    "SUMIF": lambda k: f"=SUMIF(A:A,A{k},C:C)",
    "MATCH": lambda k: f"=MATCH(A{k},D:D,0)",
    "VLOOKUP": lambda k: f"=VLOOKUP(A{k},D:E,2,FALSE)",
    "VLOOKUP sorted": lambda k: f"=VLOOKUP(A{k}+0.5,D:E,2,TRUE)",
}


def write_book(path, shape, rows):
    from openpyxl import Workbook
    wb = Workbook(write_only=True)
    ws = wb.create_sheet("Sheet1")
    formula = SHAPES[shape]
    for k in range(1, rows + 1):
        if shape in ("COUNTIF", "SUMIF"):
            ws.append([site(k, rows), formula(k), number(k)])
        elif shape.startswith(("MATCH", "VLOOKUP")):
            ws.append([sought(k, rows), formula(k), None, 2.0 * k, (k % 101) / 4.0])
        else:
            ws.append([number(k), formula(k)])
    wb.save(path)


def write_empty(path):
    from openpyxl import Workbook
    wb = Workbook(write_only=True)
    wb.create_sheet("Sheet1")
    wb.save(path)


def calc_times(files, scratch, each=None):
    """Seconds LibreOffice takes to load and compute each file; each(i, seconds)
    is called as each file is done."""
    import uno
    from com.sun.star.beans import PropertyValue
    profile = os.path.join(scratch, "profile")
    pipe = f"brakon_calc_{os.getpid()}"
    office = subprocess.Popen(
        ["soffice", "--headless", "--invisible", "--norestore", "--nologo", "--nodefault",
         f"-env:UserInstallation=file://{profile}",
         f"--accept=pipe,name={pipe};urp;StarOffice.ComponentContext"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        ctx = None
        for _ in range(600):
            try:
                ctx = resolver.resolve(f"uno:pipe,name={pipe};urp;StarOffice.ComponentContext")
                break
            except Exception:
                time.sleep(0.1)
        if ctx is None:
            sys.exit("LibreOffice did not answer")
        desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)

        def prop(name, value):
            p = PropertyValue()
            p.Name, p.Value = name, value
            return p

        times = []
        for f in files:
            url = uno.systemPathToFileUrl(os.path.abspath(f))
            start = time.perf_counter()
            doc = desktop.loadComponentFromURL(url, "_blank", 0, (prop("Hidden", True),))
            doc.calculateAll()
            times.append(time.perf_counter() - start)
            doc.close(True)
            if each:
                each(len(times) - 1, times[-1])
        try:
            desktop.terminate()
        except Exception:
            pass
        return times
    finally:
        try:
            office.wait(timeout=20)
        except subprocess.TimeoutExpired:
            office.kill()


def our_times(tool, files):
    out = subprocess.run([tool] + files, check=True, capture_output=True, text=True).stdout
    result = {}
    for line in out.splitlines():
        name, seconds, formulas, stopped, state = line.split("\t")
        result[name] = (float(seconds), int(stopped), state)
    return [result[f] for f in files]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--rows", default="10000,100000")
    ap.add_argument("--tool", default=os.path.join(here, "..", "build", "release", "tools", "brakon_workbook_calc"))
    ap.add_argument("--keep", help="write the books into this folder and keep them")
    args = ap.parse_args()
    if not os.access(args.tool, os.X_OK):
        sys.exit(f"{args.tool} not found: cmake --build build/release --target brakon_workbook_calc")
    if not shutil.which("soffice"):
        sys.exit("soffice not found: apt-get install libreoffice-calc-nogui python3-uno")
    scratch = tempfile.mkdtemp(prefix="workbook-vs-calc-")
    folder = args.keep or scratch
    os.makedirs(folder, exist_ok=True)
    try:
        empty = os.path.join(folder, "empty.xlsx")
        write_empty(empty)
        books = []
        for rows in [int(r) for r in args.rows.split(",")]:
            for shape in SHAPES:
                path = os.path.join(folder, f"{shape.replace(' ', '-')}-{rows}.xlsx")
                write_book(path, shape, rows)
                books.append((shape, rows, path))
        # The first document a fresh LibreOffice opens pays its start: the
        # empty book is opened twice and the second time is the one taken off.
        files = [empty, empty] + [b[2] for b in books]
        tool = os.path.abspath(args.tool)
        ours_empty = our_times(tool, [empty])[0][0]
        calc_empty = []
        print(f"{'book':<16}{'rows':>8}{'Calc s':>9}{'ours s':>9}{'ours/Calc':>11}  #CALC!", flush=True)

        def row(i, seconds):
            if i < 2:
                calc_empty[:] = [seconds]
                return
            shape, rows, path = books[i - 2]
            o = our_times(tool, [path])[0]
            cs = max(seconds - calc_empty[0], 0.0)
            os_ = max(o[0] - ours_empty, 0.0)
            ratio = f"{os_ / cs:.2f}" if cs > 0 else "-"
            print(f"{shape:<16}{rows:>8}{cs:>9.3f}{os_:>9.3f}{ratio:>11}  {o[1]}", flush=True)

        calc_times(files, scratch, row)
        print(f"(empty book: Calc {calc_empty[0]:.3f} s, ours {ours_empty:.3f} s, taken off each row)")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
