#!/usr/bin/python3
"""Times ordinary books in the data-link workbook beside LibreOffice Calc.

Writes each book as .xlsx (running totals, shares of a total, COUNTIF and
SUMIF over place names with macrons, MATCH and VLOOKUP over a table, an
approximate VLOOKUP over sorted keys; the criteria functions with order
criteria, date windows, constant and wildcard criteria; RANK, SUMPRODUCT,
first occurrences, running totals over computed cells and whole-column
readers of a formula column) and times, for each side: loading it with the
whole calculation, one edit of a cell the formulas read, one edit of a cell
nothing reads, and the peak memory above the empty process.

Calc is timed once and kept in workbook-vs-calc-baseline.csv beside this
script; a plain run times only ours (the project's brakon_workbook_calc, all
books in one process in the same order) and sets it beside those figures.
--calc times Calc again (python3-uno, calculateAll for the load, setValue
then calculate for an edit; each step given at most --cap seconds, after
which LibreOffice is restarted and the step recorded as not finished) and
writes its rows into the baseline file.

    scripts/workbook-vs-calc.py [--rows 10000,100000] [--shapes NAME,...]
                                [--tool PATH] [--keep DIR] [--calc] [--cap S]

Needs python3-openpyxl (and for --calc python3-uno and libreoffice-calc),
and the tool built: cmake --build build/release --target brakon_workbook_calc
"""
import argparse
import csv
import datetime
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

PLACES = ["Whangārei", "Ōtaki", "Tāmaki", "Pōneke", "Rotorua", "Kirikiriroa",
          "Ōtautahi", "Ōamaru", "Whakatāne", "Tūranga", "Taupō", "Ōpōtiki"]
HERE = os.path.dirname(os.path.abspath(__file__))
BASELINE = os.path.join(HERE, "workbook-vs-calc-baseline.csv")
FIELDS = ["shape", "rows", "load_s", "precedent_edit_s", "unrelated_edit_s", "peak_mb"]


def site(k, rows):
    groups = max(1, rows // 8)
    g = (k * 7919) % groups
    return f"{PLACES[g % len(PLACES)]} {g}"


def number(k):
    return ((k * 104729) % 997) / 8.0


def amount(k):
    return ((k * 7907) % 1009) / 4.0


def day(k):
    return datetime.datetime(2023, 1, 1) + datetime.timedelta(days=(k * 37) % 730)


def sought(k, rows):
    j = (k * 7919) % rows + 1
    return 2.0 * j + (1 if k % 5 == 0 else 0)


# Row layouts: the values of row k (formula f in column B) of a book of n rows.
def numbers(k, n, f):
    return [number(k), f]


def sites(k, n, f):
    return [site(k, n), f, number(k)]


def table(k, n, f):
    return [sought(k, n), f, None, 2.0 * k, (k % 101) / 4.0]


# A place, a date, a number from 0 to 124.5 and an amount, under a header row.
def criteria(k, n, f):
    return [site(k, n), f, day(k), number(k), amount(k)]


def computed(k, n, f):
    return ["=ROW()", f]


def only_sites(k, n, f):
    return [site(k, n), f]


# name: (layout, header row, formula of row k with the last row `last`,
# the cell an edit of a precedent writes (column; its row is the middle)).
SHAPES = {
    "running totals": (numbers, False, lambda k, last: f"=SUM($A$1:A{k})", "A"),
    "shares": (numbers, False, lambda k, last: f"=A{k}/SUM(A:A)", "A"),
    "COUNTIF": (sites, False, lambda k, last: f"=COUNTIF(A:A,A{k})", "A"),
    "SUMIF": (sites, False, lambda k, last: f"=SUMIF(A:A,A{k},C:C)", "C"),
    "MATCH": (table, False, lambda k, last: f"=MATCH(A{k},D:D,0)", "D"),
    "VLOOKUP": (table, False, lambda k, last: f"=VLOOKUP(A{k},D:E,2,FALSE)", "E"),
    "VLOOKUP sorted": (table, False, lambda k, last: f"=VLOOKUP(A{k}+0.5,D:E,2,TRUE)", "E"),
    "SUMIFS order": (criteria, True, lambda k, last: f'=SUMIFS(E:E,A:A,A{k},C:C,">="&C{k})', "E"),
    "COUNTIFS dates": (criteria, True, lambda k, last: f'=COUNTIFS(C:C,">="&C{k}-30,C:C,"<="&C{k})', "C"),
    "AVERAGEIFS": (criteria, True, lambda k, last: f'=AVERAGEIFS(E:E,A:A,A{k},C:C,">="&C{k})', "E"),
    "MAXIFS": (criteria, True, lambda k, last: f"=_xlfn.MAXIFS(E:E,A:A,A{k})", "E"),
    "MINIFS": (criteria, True, lambda k, last: f"=_xlfn.MINIFS(E:E,A:A,A{k})", "E"),
    "COUNTIF constant": (criteria, True, lambda k, last: '=COUNTIF(D:D,">50")', "D"),
    "COUNTIF wildcard": (criteria, True, lambda k, last: '=COUNTIF(A:A,"Ō*")', "A"),
    "RANK": (criteria, True, lambda k, last: f"=RANK(E{k},E$2:E${last})", "E"),
    "SUMPRODUCT": (criteria, True, lambda k, last: f"=SUMPRODUCT((A$2:A${last}=A{k})*E$2:E${last})", "E"),
    "first occurrence": (only_sites, False, lambda k, last: f"=COUNTIF($A$1:A{k},A{k})", "A"),
    "running computed": (computed, False, lambda k, last: f"=SUM($A$1:A{k})", "A"),
    "whole column": (computed, False, lambda k, last: "=SUM($A$1:$A$1048576)", "A"),
}
# Column H is read by no shape.
UNRELATED = "H"
EDIT_VALUE = 1000.5


def edits(shape, rows):
    """The precedent edit and the unrelated one: (cell, value) each."""
    header = SHAPES[shape][1]
    mid = rows // 2 + (1 if header else 0)
    return [(f"{SHAPES[shape][3]}{mid}", EDIT_VALUE), (f"{UNRELATED}{mid}", 1.0)]


def write_book(path, shape, rows):
    from openpyxl import Workbook
    wb = Workbook(write_only=True)
    ws = wb.create_sheet("Sheet1")
    layout, header, formula, _ = SHAPES[shape]
    first = 2 if header else 1
    last = rows + first - 1
    if header:
        ws.append(["Site", "Result", "Date", "Reading", "Amount"])
    for k in range(first, last + 1):
        ws.append(layout(k, rows, formula(k, last)))
    wb.save(path)


def write_empty(path):
    from openpyxl import Workbook
    wb = Workbook(write_only=True)
    wb.create_sheet("Sheet1")
    wb.save(path)


def cell_position(name):
    col = 0
    i = 0
    while name[i].isalpha():
        col = col * 26 + ord(name[i].upper()) - 64
        i += 1
    return col - 1, int(name[i:]) - 1


def memory_kb(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


class Office:
    """A headless LibreOffice answering on a pipe of its own."""

    def __init__(self, scratch):
        import uno
        self.uno = uno
        self.profile = os.path.join(scratch, "profile")
        self.pipe = f"brakon_calc_{os.getpid()}_{time.monotonic_ns()}"
        self.proc = subprocess.Popen(
            ["soffice", "--headless", "--invisible", "--norestore", "--nologo", "--nodefault",
             f"-env:UserInstallation=file://{self.profile}",
             f"--accept=pipe,name={self.pipe};urp;StarOffice.ComponentContext"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        ctx = None
        for _ in range(600):
            try:
                ctx = resolver.resolve(f"uno:pipe,name={self.pipe};urp;StarOffice.ComponentContext")
                break
            except Exception:
                time.sleep(0.1)
        if ctx is None:
            sys.exit("LibreOffice did not answer")
        self.desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
        self.pid = self.office_pid()

    def office_pid(self):
        # soffice is a script; the process that holds the documents is soffice.bin.
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/cmdline", "rb") as f:
                    cmd = f.read().split(b"\0")
            except OSError:
                continue
            if cmd and cmd[0].endswith(b"soffice.bin") and any(self.pipe.encode() in a for a in cmd):
                return int(entry)
        return self.proc.pid

    def reset_peak(self):
        try:
            with open(f"/proc/{self.pid}/clear_refs", "w") as f:
                f.write("5")
        except OSError:
            pass
        return memory_kb(self.pid, "VmRSS")

    def kill(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
        except OSError:
            pass

    def close(self):
        try:
            self.desktop.terminate()
        except Exception:
            pass
        try:
            self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.kill()
            self.proc.kill()
            self.proc.wait()


def calc_times(books, empty, scratch, cap, fresh, each):
    """Calc's figures for each (shape, rows, path): each(shape, rows, row) is
    called with a baseline row as each book is done."""
    import uno  # noqa: F401 (lets the com.sun.star names be imported)
    from com.sun.star.beans import PropertyValue

    def prop(name, value):
        p = PropertyValue()
        p.Name, p.Value = name, value
        return p

    office = None

    def start():
        nonlocal office
        office = Office(scratch)
        # The first document a fresh LibreOffice opens pays its start: the
        # empty book is opened twice and the second time is the one taken off.
        for _ in range(2):
            seconds = load(empty)[0]
        return seconds

    def load(path):
        # A LibreOffice stopped at the cap leaves its lock beside the book,
        # and the next one would not open it.
        folder, name = os.path.split(os.path.abspath(path))
        lock = os.path.join(folder, f".~lock.{name}#")
        if os.path.exists(lock):
            os.remove(lock)
        url = office.uno.systemPathToFileUrl(os.path.abspath(path))
        t = time.perf_counter()
        doc = office.desktop.loadComponentFromURL(url, "_blank", 0, (prop("Hidden", True),))
        doc.calculateAll()
        seconds = time.perf_counter() - t
        return seconds, doc

    def capped(step):
        """step() under the cap: its result, or None when LibreOffice was
        stopped at the cap (and started again)."""
        timer = threading.Timer(cap, office.kill)
        timer.start()
        try:
            return step()
        except Exception:
            if timer.is_alive():
                raise
            office.close()
            start()
            return None
        finally:
            timer.cancel()

    empty_seconds = start()
    try:
        for shape, rows, path in books:
            row = {"shape": shape, "rows": rows}
            if fresh:
                # A fresh LibreOffice a book: its peak memory is the book's own.
                office.close()
                empty_seconds = start()
            base = office.reset_peak()
            loaded = capped(lambda: load(path))
            if loaded is None:
                row.update(load_s=f">{cap}", precedent_edit_s="", unrelated_edit_s="", peak_mb="")
                each(row)
                continue
            seconds, doc = loaded
            row["load_s"] = f"{max(seconds - empty_seconds, 0.0):.3f}"
            sheet = doc.Sheets.getByIndex(0)
            for field, (cell, value) in zip(["precedent_edit_s", "unrelated_edit_s"], edits(shape, rows)):
                col, r = cell_position(cell)

                def edit():
                    t = time.perf_counter()
                    sheet.getCellByPosition(col, r).setValue(value)
                    doc.calculate()
                    return time.perf_counter() - t
                took = capped(edit)
                if took is None:
                    row[field] = f">{cap}"
                    break
                row[field] = f"{took:.4f}"
            else:
                row["peak_mb"] = f"{max(memory_kb(office.pid, 'VmHWM') - base, 0) / 1024:.0f}"
                doc.close(True)
            row.setdefault("unrelated_edit_s", "")
            row.setdefault("peak_mb", "")
            each(row)
    finally:
        office.close()


def our_times(tool, books, empty):
    """Ours in one process over the books in Calc's order: per book the load,
    each edit's seconds, the #CALC! count after the load and the peak MB."""
    args = [tool, empty, empty]
    for shape, rows, path in books:
        for cell, value in edits(shape, rows):
            args += ["--edit", f"{cell}={value}"]
        args.append(path)
    out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    result = []
    for line in out.splitlines():
        name, seconds, formulas, stopped, state, peak, *edit_seconds = line.split("\t")
        result.append({"load": float(seconds), "stopped": int(stopped), "peak": float(peak),
                       "edits": [float(e) for e in edit_seconds]})
    if len(result) != len(books) + 2:
        sys.exit("brakon_workbook_calc did not open every book")
    empty_seconds = result[1]["load"]
    for r in result:
        r["load"] = max(r["load"] - empty_seconds, 0.0)
    return result[2:]


def read_baseline(path):
    rows = {}
    if os.path.exists(path):
        with open(path, newline="") as f:
            for r in csv.DictReader(filter(lambda line: not line.startswith("#"), f)):
                rows[(r["shape"], int(r["rows"]))] = r
    return rows


def write_baseline(path, rows, version):
    with open(path, "w", newline="") as f:
        f.write(f"# LibreOffice Calc {version}, timed by scripts/workbook-vs-calc.py --calc: seconds "
                "(load with calculateAll, less an empty book's; an edit: setValue then calculate), "
                "peak MB above the process before the book; >N: stopped after N seconds\n")
        w = csv.DictWriter(f, fieldnames=FIELDS, lineterminator="\n")
        w.writeheader()
        for key in sorted(rows, key=lambda k: (k[1], list(SHAPES).index(k[0]) if k[0] in SHAPES else 99)):
            w.writerow({k: rows[key].get(k, "") for k in FIELDS})


def ratio(ours, calc):
    try:
        c = float(calc)
    except ValueError:
        return "-"
    return f"{ours / c:.2f}" if c > 0 else "-"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--rows", default="10000,100000")
    ap.add_argument("--shapes", help="comma-separated names (default: all)")
    ap.add_argument("--tool", default=os.path.join(HERE, "..", "build", "release", "tools", "brakon_workbook_calc"))
    ap.add_argument("--keep", help="write the books into this folder and keep them")
    ap.add_argument("--calc", action="store_true", help="time LibreOffice Calc and write the baseline file")
    ap.add_argument("--cap", type=int, default=600, help="seconds Calc is given for one step")
    ap.add_argument("--baseline", default=BASELINE, help="the file of Calc's figures")
    ap.add_argument("--fresh", action="store_true", help="start LibreOffice again for each book")
    args = ap.parse_args()
    shapes = args.shapes.split(",") if args.shapes else list(SHAPES)
    for s in shapes:
        if s not in SHAPES:
            sys.exit(f"no shape {s!r}: {', '.join(SHAPES)}")
    if not args.calc and not os.access(args.tool, os.X_OK):
        sys.exit(f"{args.tool} not found: cmake --build build/release --target brakon_workbook_calc")
    if args.calc and not shutil.which("soffice"):
        sys.exit("soffice not found: apt-get install libreoffice-calc python3-uno")
    scratch = tempfile.mkdtemp(prefix="workbook-vs-calc-")
    folder = args.keep or scratch
    os.makedirs(folder, exist_ok=True)
    try:
        empty = os.path.join(scratch, "empty.xlsx")
        write_empty(empty)
        books = []
        for rows in [int(r) for r in args.rows.split(",")]:
            for shape in shapes:
                path = os.path.join(folder, f"{shape.replace(' ', '-')}-{rows}.xlsx")
                if not os.path.exists(path):
                    write_book(path, shape, rows)
                books.append((shape, rows, path))
        baseline = read_baseline(args.baseline)
        if args.calc:
            version = subprocess.run(["soffice", "--version"], capture_output=True, text=True).stdout.split()[1]

            def each(row):
                baseline[(row["shape"], row["rows"])] = row
                write_baseline(args.baseline, baseline, version)
                print("Calc: " + ", ".join(f"{k} {row[k]}" for k in FIELDS), file=sys.stderr, flush=True)
            calc_times(books, empty, scratch, args.cap, args.fresh, each)
            return
        ours = our_times(os.path.abspath(args.tool), books, empty)
        print(f"{'book':<18}{'rows':>8}{'Calc s':>9}{'ours s':>9}{'ratio':>7}  #CALC!"
              f"{'edit Calc':>11}{'ours':>9}{'other Calc':>11}{'ours':>9}{'MB Calc':>9}{'ours':>7}")
        for (shape, rows, _), o in zip(books, ours):
            c = baseline.get((shape, rows), {})
            load = c.get("load_s", "?")
            e = o["edits"] + [float("nan")] * 2
            print(f"{shape:<18}{rows:>8}{load:>9}{o['load']:>9.3f}{ratio(o['load'], load):>7}  {o['stopped']:>6}"
                  f"{c.get('precedent_edit_s', '?'):>11}{e[0]:>9.4f}{c.get('unrelated_edit_s', '?'):>11}{e[1]:>9.4f}"
                  f"{c.get('peak_mb', '?'):>9}{o['peak']:>7.0f}")
        print("(seconds; load less an empty book's; edit: a cell the formulas read, other: a cell nothing reads;"
              " MB: peak above the process before the book)")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
