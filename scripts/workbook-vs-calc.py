#!/usr/bin/python3
"""Times ordinary books in the data-link workbook beside LibreOffice Calc.

Writes each book as .xlsx (running totals, shares of a total, COUNTIF and
SUMIF over place names with macrons, MATCH and VLOOKUP over a table, an
approximate VLOOKUP over sorted keys; the criteria functions with order
criteria, date windows, constant and wildcard criteria; RANK, PERCENTILE
over a fixed range, SUMPRODUCT, first occurrences, running totals over
computed cells and whole-column readers of a formula column; a nested IF
chain, texts built per row, dates, whole-row references, a running balance,
INDEX/MATCH, NORM.DIST and the great-circle distance between a row's place
and the next by ACOS of their latitudes and longitudes; top lists by LARGE
and SMALL, two conditions a row in SUMPRODUCT, a rolling 30-day SUMIFS, a
formula of its own on every row, ten sheets each reading the one before;
twenty sheets of districts, two formulas a row, under a summary sheet
reading each by whole columns; rates read by defined names on every row)
and times, for each side, by the clock and in CPU seconds
of the whole process (all its threads): loading it with the whole
calculation, one edit of a cell the formulas read (a second one where a
shape names two), one edit of a cell nothing reads, and the peak memory
above the empty process.

Calc is timed once and kept in workbook-vs-calc-baseline.csv beside this
script; a plain run times only ours (the project's brakon_workbook_calc, each
book in a process of its own after an empty book, best of three runs) and
sets it beside those figures.
--calc times Calc again (python3-uno, calculateAll for the load, setValue
then calculate for an edit; each step given at most --cap seconds, after
which LibreOffice is restarted and the step recorded as not finished) and
writes its rows into the baseline file. --check opens each book on both
sides and compares the formulas' values instead of timing. --markdown
prints the README's tables of ours beside Calc, the plain table (with the
cores each load kept busy, and the machine's load) on stderr.
--save times saving the loaded, computed book as .xlsx instead (its shapes
by default: "saving"): ours by the tool's --save (best of three runs),
Calc's by storeToURL with its "Calc Office Open XML" filter (best of three
saves of the loaded book), the load not counted; with --calc Calc's
figures go into the baseline's save columns (its load's too). --save --check
saves each book through ours, opens what was written in Calc and compares
every cell's value and formula, and the formula column's shown texts, with
the book Calc opens itself.

    scripts/workbook-vs-calc.py [--rows 10000,100000] [--shapes NAME,...]
                                [--tool PATH] [--keep DIR] [--calc] [--cap S]
                                [--fresh] [--check] [--markdown] [--save]

Needs python3-openpyxl (and for --calc python3-uno and libreoffice-calc),
and the tool built: cmake --build build/release --target brakon_workbook_calc
"""
import argparse
import contextlib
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
# Columns after peak_mb came later; rows taken before them leave them blank.
FIELDS = ["shape", "rows", "load_s", "precedent_edit_s", "unrelated_edit_s", "peak_mb",
          "load_cpu_s", "precedent_edit_cpu_s", "unrelated_edit_cpu_s", "second_edit_s",
          "second_edit_cpu_s", "taken", "save_s", "save_cpu_s"]
EDIT_FIELDS = ["precedent_edit", "second_edit", "unrelated_edit"]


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


# The same with 16 places and 700 days: groups of thousands of rows.
def few_groups(k, n, f):
    g = (k * 7919) % 16
    return [f"{PLACES[g % len(PLACES)]} {g}", f, datetime.datetime(2023, 1, 1) + datetime.timedelta(days=(k * 37) % 700),
            number(k), amount(k)]


# The same with an amount left blank on about one row in seventy.
def gappy(k, n, f):
    return [site(k, n), f, day(k), number(k), None if k % 71 == 0 else amount(k)]


def computed(k, n, f):
    return ["=ROW()", f]


def only_sites(k, n, f):
    return [site(k, n), f]


# Whole-row readers: the numbers on the first sheet, the formulas on a
# second one (on its own row a formula would read itself).
def row_data(k, n, f):
    return [number(k), amount(k), k % 7 + 0.25, (k * 31) % 113 / 2.0, -(k % 11)]


def row_formulas(k, n, f):
    return [None, f]


# Places in New Zealand by latitude and longitude (B, C), the formula in D;
# no two rows in a row at one place.
def coordinates(k, n, f):
    return [site(k, n), -34.0 - ((k * 7907) % 1400) / 100.0, 166.0 + ((k * 104729) % 1200) / 100.0, f]


def distance(k, last):
    return (f"=6371*ACOS(SIN(RADIANS(B{k}))*SIN(RADIANS(B{k + 1}))+COS(RADIANS(B{k}))*COS(RADIANS(B{k + 1}))"
            f"*COS(RADIANS(C{k + 1}-C{k})))")


# Twenty districts, a sheet each (a place, a date, an amount, a quantity,
# their product and a size word worked out on every row), and a summary
# sheet after them whose rows read every district's sheet by whole columns.
DISTRICTS = ["Whangārei", "Ōtaki", "Tāmaki", "Pōneke", "Rotorua", "Kirikiriroa", "Ōtautahi", "Ōamaru",
             "Whakatāne", "Tūranga", "Taupō", "Ōpōtiki", "Kaitāia", "Hāwera", "Whanganui", "Tīmaru",
             "Te Awamutu", "Ōhope", "Waitangi", "Nelson"]


def quoted(sheet):
    return "'" + sheet.replace("'", "''") + "'"


def district_row(d, k):
    """Row k (from 2) of district d's sheet."""
    i = k + 1000 * d
    return [PLACES[(i * 7) % len(PLACES)], day(i), amount(i), i % 9 + 1,
            f"=C{k}*D{k}", f'=IF(E{k}>=1000,"large","small")']


# The summary's columns, each a formula of the district's sheet name.
SUMMARY = [
    lambda q: f"=SUM({q}!E:E)",
    lambda q: f"=AVERAGE({q}!C:C)",
    lambda q: f'=COUNTIF({q}!F:F,"large")',
    lambda q: f"=SUMIF({q}!A:A,\"{PLACES[0]}\",{q}!E:E)",
    lambda q: f'=COUNTIFS({q}!B:B,">="&DATE(2024,1,1),{q}!A:A,"Ō*")',
    lambda q: f"=MAX({q}!C:C)-MIN({q}!C:C)",
]


def write_districts(path, rows):
    from openpyxl import Workbook
    wb = Workbook(write_only=True)
    for d, name in enumerate(DISTRICTS):
        ws = wb.create_sheet(name)
        ws.append(["Site", "Date", "Amount", "Quantity", "Total", "Size"])
        for k in range(2, rows + 2):
            ws.append(district_row(d, k))
    ws = wb.create_sheet("Summary")
    ws.append(["District", "Total", "Mean amount", "Large", PLACES[0], "Ō since 2024", "Spread"])
    for name in DISTRICTS:
        ws.append([name] + [f(quoted(name)) for f in SUMMARY])
    # Each place over every district, and the whole.
    for p in PLACES:
        ws.append([p, "+".join(f"SUMIF({quoted(n)}!A:A,A{len(DISTRICTS) + 2 + PLACES.index(p)},{quoted(n)}!E:E)"
                               for n in DISTRICTS).join(["=", ""])])
    n = len(DISTRICTS) + 1
    ws.append(["All", f"=SUM(B2:B{n})", f"=AVERAGE(C2:C{n})", f"=SUM(D2:D{n})",
               f"=SUM(B{n + 1}:B{n + len(PLACES)})", f"=SUM(F2:F{n})", f"=MAX(G2:G{n})"])
    wb.save(path)


def district_cells(rows):
    """Each district's two columns, the summary's rows of districts and its
    last row, and its column of places."""
    n, s = len(DISTRICTS), len(DISTRICTS)
    return ([(d, c, range(1, rows + 1)) for d in range(n) for c in (4, 5)] +
            [(s, c, range(1, n + 1)) for c in range(1, len(SUMMARY) + 1)] +
            [(s, 1, range(n + 1, n + len(PLACES) + 2))] +
            [(s, c, range(n + len(PLACES) + 1, n + len(PLACES) + 2)) for c in range(2, len(SUMMARY) + 1)])


# A rates sheet first (the tax rate, a table of rates by category, each a
# defined name), then the sales whose every row reads them by name: the tax
# by the one-cell name, the category's rate by VLOOKUP over the named table
# and by INDEX/MATCH over its named columns, a share of the named amounts.
CATEGORIES = ["Kai", "Rongoā", "Pukapuka", "Taonga", "Waka", "Whare", "Kākahu", "Mahi"]


def write_rates(path, rows):
    from openpyxl import Workbook
    from openpyxl.workbook.defined_name import DefinedName
    wb = Workbook(write_only=True)
    ws = wb.create_sheet("Rates")
    ws.append(["Tax", 0.15])
    ws.append(["Category", "Rate"])
    for i, c in enumerate(CATEGORIES):
        ws.append([c, 0.02 + 0.0125 * i])
    ws = wb.create_sheet("Sales")
    ws.append(["Site", "Date", "Category", "Amount", "Tax", "Rate", "Commission", "Share", "Net"])
    for k in range(2, rows + 2):
        ws.append([PLACES[(k * 5) % len(PLACES)], day(k), CATEGORIES[(k * 7919) % len(CATEGORIES)], amount(k),
                   f"=D{k}*Rate", f"=VLOOKUP(C{k},RateTable,2,FALSE)", f"=D{k}*INDEX(Rates,MATCH(C{k},Categories,0))",
                   f"=D{k}/SUM(Amounts)", f"=D{k}+E{k}-G{k}"])
    last = len(CATEGORIES) + 2
    for name, ref in [("Rate", "Rates!$B$1"), ("RateTable", f"Rates!$A$3:$B${last}"),
                      ("Categories", f"Rates!$A$3:$A${last}"), ("Rates", f"Rates!$B$3:$B${last}"),
                      ("Amounts", f"Sales!$D$2:$D${rows + 1}")]:
        wb.defined_names.append(DefinedName(name, attr_text=ref))
    wb.save(path)


def rates_cells(rows):
    return [(1, c, range(1, rows + 1)) for c in range(4, 9)]


# name: (layout, header row, formula of row k with the last row `last`,
# the cell an edit of a precedent writes (column; its row is the middle)
# [, options]). Options: "edits": the cells of the precedent edit and of a
# second one (functions of the rows) in place of the column's middle;
# "unrelated": the cell of the edit nothing reads, likewise; "sheet": the
# layout of a second sheet the formulas go on, the first one holding the
# layout's values; "column": the formulas' column (from 0) where it is not
# B; "chain": that many sheets, the first as the layout, each later one a
# number and a formula reading the sheet before (the values compared are
# the last sheet's); "book": a writer (path, rows) of the whole book in
# place of the layout, with "cells": the formulas' (sheet, column, rows)
# compared, a list (functions of the rows).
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
    "PERCENTILE over a fixed range": (criteria, True, lambda k, last: f"=PERCENTILE($E$2:$E${last},ROW()/{last})", "E"),
    "NORM.DIST": (criteria, True, lambda k, last: f"=_xlfn.NORM.DIST(D{k},60,25,TRUE)", "D"),
    "distance": (coordinates, True, distance, "B", {"column": 3}),
    "SUMPRODUCT": (criteria, True, lambda k, last: f"=SUMPRODUCT((A$2:A${last}=A{k})*E$2:E${last})", "E"),
    "first occurrence": (only_sites, False, lambda k, last: f"=COUNTIF($A$1:A{k},A{k})", "A"),
    "distinct count": (only_sites, False, lambda k, last: f"=SUMPRODUCT(1/COUNTIF(A1:A{last},A1:A{last}))" if k == 1 else None,
                       "A"),
    "running computed": (computed, False, lambda k, last: f"=SUM($A$1:A{k})", "A"),
    "whole column": (computed, False, lambda k, last: "=SUM($A$1:$A$1048576)", "A"),
    "nested IF": (numbers, False, lambda k, last: f'=IF(A{k}>90,"A",IF(A{k}>80,"B",IF(A{k}>70,"C","D")))', "A"),
    "texts": (sites, False, lambda k, last: f'=A{k}&" – "&TEXT(C{k},"0.0")&" "&UPPER(LEFT(A{k},3))', "C"),
    "dates": (criteria, True, lambda k, last: f'=TEXT(DATE(YEAR(C{k}),MONTH(C{k})+1,1),"dd/mm/yyyy")', "C"),
    "date arithmetic": (criteria, True, lambda k, last: f"=DATE(YEAR(C{k}),MONTH(C{k})+1,DAY(C{k}))-C{k}", "C"),
    "whole row": (row_data, False, lambda k, last: f"=SUM(Data!{k}:{k})", "A",
                  {"sheet": row_formulas, "unrelated": lambda rows: f"H{rows + 2}"}),
    "whole row thrice": (row_data, False, lambda k, last: f'=SUM(Data!{k}:{k})+AVERAGE(Data!{k}:{k})'
                                   f'+COUNTIF(Data!{k}:{k},">5")', "A",
                                   {"sheet": row_formulas, "unrelated": lambda rows: f"H{rows + 2}"}),
    "rolling quantiles": (criteria, True, lambda k, last: f"=PERCENTILE(E{max(2, k - 29)}:E{k},0.9)", "E"),
    "weeks": (criteria, True, lambda k, last: f"=WEEKNUM(C{k},2)+_xlfn.ISOWEEKNUM(C{k})*100+WEEKDAY(C{k},2)*10000", "C"),
    "trends": (criteria, True, lambda k, last: f"=FORECAST(D{k},E$2:E${last},D$2:D${last})+SLOPE(E$2:E${last},D$2:D${last})", "E"),
    "distributions": (criteria, True, lambda k, last: f"=_xlfn.T.DIST(D{k}/40-1,12,TRUE)+_xlfn.BINOM.DIST(MOD(ROW(),20),20,0.4,FALSE)"
                      f"+_xlfn.GAMMA.DIST(D{k}/10,3,2,TRUE)", "D"),
    "NPV/IRR": (criteria, True, lambda k, last: f"=NPV(0.05,-D{k},E{k},E{k}+D{k},D{k})+IRR(CHOOSE({{1,2,3}},-1000-D{k},600,700))", "D"),
    "running balance": (numbers, False, lambda k, last: "=A1" if k == 1 else f"=B{k - 1}+A{k}", "A",
                        {"edits": lambda rows: ["A1"]}),
    "INDEX/MATCH": (table, False, lambda k, last: f"=INDEX(E:E,MATCH(A{k},D:D,0))", "D",
                    {"edits": lambda rows: [f"D{rows // 2}", f"E{rows // 2}"]}),
    "LARGE top list": (criteria, True, lambda k, last: f"=LARGE(E$2:E${last},ROW()-1)", "E"),
    "SMALL top list": (criteria, True, lambda k, last: f"=SMALL(E$2:E${last},ROW()-1)", "E"),
    "two conditions": (criteria, True, lambda k, last: f"=SUMPRODUCT(($A$2:$A${last}=A{k})*($C$2:$C${last}>=C{k})"
                       f"*$E$2:$E${last})", "E"),
    "rolling window": (few_groups, True, lambda k, last: f'=SUMIFS(E:E,A:A,A{k},C:C,">="&C{k}-30,C:C,"<="&C{k})', "E"),
    "SUMIFS order of 16 places": (few_groups, True, lambda k, last: f'=SUMIFS(E:E,A:A,A{k},C:C,">="&C{k})', "E"),
    "STDEV.S from the top": (criteria, True, lambda k, last: f"=_xlfn.STDEV.S($E$2:E{k})", "E"),
    "VAR.S from the top": (criteria, True, lambda k, last: f"=_xlfn.VAR.S($E$2:E{k})", "E"),
    "CORREL from the top": (criteria, True, lambda k, last: f"=CORREL($D$2:D{k},$E$2:E{k})", "E"),
    "own formulas": (numbers, False, lambda k, last: f"=A{k}*{k % 97 + 1.5}+{k}-ROUND(A{k}/{k % 13 + 2},2)", "A"),
    "ten sheets": (numbers, False, lambda k, last: f"=A{k}*2", "A", {"chain": 10}),
    "two-key lookup": (criteria, True, lambda k, last: f"=INDEX(E$2:E${last},MATCH(1,(A$2:A${last}=A{k})"
                       f"*(D$2:D${last}=D{k}),0))", "D", {"array": True, "edits": lambda rows: [f"D{rows // 2}", f"A{rows // 3}"]}),
    "group join": (criteria, True, lambda k, last: f'=_xlfn.TEXTJOIN(", ",TRUE,IF(A$2:A${last}=A{k},D$2:D${last},""))',
                   "D", {"array": True}),
    "conditions with blanks": (gappy, True, lambda k, last: f"=SUMPRODUCT((A$2:A${last}=A{k})*(D$2:D${last}>=D{k})"
                               f"*E$2:E${last})", "E"),
    "two keys with blanks": (gappy, True, lambda k, last: f"=SUMPRODUCT((A$2:A${last}=A{k})*(D$2:D${last}=D{k})"
                             f"*E$2:E${last})", "E"),
    "running OFFSET": (numbers, False, lambda k, last: f"=SUM(OFFSET(A$1,0,0,ROW(),1))", "A"),
    "running INDIRECT": (numbers, False, lambda k, last: f'=SUM(INDIRECT("A1:A"&ROW()))', "A"),
    "last match": (criteria, True, lambda k, last: f"=LOOKUP(2,1/(A$2:A${last}=A{k}),E$2:E${last})", "E",
                   {"edits": lambda rows: [f"E{rows // 2}", f"A{rows // 3}"]}),
    "n-th match": (criteria, True, lambda k, last: f'=IFERROR(INDEX(E$2:E${last},SMALL(IF(A$2:A${last}=A$2,'
                   f'ROW(A$2:A${last})-1),ROW()-1)),"")', "E",
                   {"array": True, "edits": lambda rows: [f"E{rows // 2}", f"A{rows // 3}"]}),
    # Saved rather than computed: numbers, place names, dates and a formula
    # column whose results show as dates (the format its formula implies).
    "saving": (criteria, True, lambda k, last: f"=C{k}+ROUND(D{k},0)", "D"),
    "20 sheets": (None, True, None, "C", {"book": write_districts, "cells": district_cells}),
    "named rates": (None, False, None, "B", {"book": write_rates, "cells": rates_cells,
                                              "edits": lambda rows: ["B1", "B6"], "unrelated": lambda rows: "H6"}),
}
# Column H is read by no shape.
UNRELATED = "H"
EDIT_VALUE = 1000.5


def options(shape):
    return SHAPES[shape][4] if len(SHAPES[shape]) > 4 else {}


def edits(shape, rows):
    """The edits of a book, in order, each (field, cell, value): the
    precedent edit, a second one where the shape names two, the unrelated
    one (all on the first sheet)."""
    header = SHAPES[shape][1]
    mid = rows // 2 + (1 if header else 0)
    opts = options(shape)
    cells = opts["edits"](rows) if "edits" in opts else [f"{SHAPES[shape][3]}{mid}"]
    unrelated = opts["unrelated"](rows) if "unrelated" in opts else f"{UNRELATED}{mid}"
    return ([(field, cell, EDIT_VALUE) for field, cell in zip(EDIT_FIELDS, cells)] +
            [("unrelated_edit", unrelated, 1.0)])


def formula_cells(shape, rows):
    """The formulas' sheet (from 0), column and rows (from 0) of a book, a
    list of such."""
    first = 2 if SHAPES[shape][1] else 1
    opts = options(shape)
    if "cells" in opts:
        return opts["cells"](rows)
    sheet = opts["chain"] - 1 if "chain" in opts else 1 if "sheet" in opts else 0
    return [(sheet, opts.get("column", 1), range(first - 1, rows + first - 1))]


def write_book(path, shape, rows):
    if "book" in options(shape):
        options(shape)["book"](path, rows)
        return
    from openpyxl import Workbook
    wb = Workbook(write_only=True)
    layout, header, formula = SHAPES[shape][:3]
    second = options(shape).get("sheet")
    first = 2 if header else 1
    last = rows + first - 1
    ws = wb.create_sheet("Data" if second else "Sheet1")
    if options(shape).get("array"):
        # Each formula entered as an array formula of its one cell.
        col = "ABCDEFGH"[options(shape).get("column", 1)]
        for k in range(first, last + 1):
            ws.formula_attributes[f"{col}{k}"] = {"t": "array", "ref": f"{col}{k}"}
    if header:
        ws.append(["Site", "Result", "Date", "Reading", "Amount"])
    for k in range(first, last + 1):
        ws.append(layout(k, rows, None if second else formula(k, last)))
    if second:
        ws = wb.create_sheet("Rows")
        for k in range(first, last + 1):
            ws.append(second(k, rows, formula(k, last)))
    for i in range(2, options(shape).get("chain", 0) + 1):
        ws = wb.create_sheet(f"Sheet{i}")
        for k in range(first, last + 1):
            ws.append([number(k + i), f"=Sheet{i - 1}!B{k}+A{k}"])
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


CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User and system seconds of every thread of the process so far."""
    with open(f"/proc/{pid}/stat") as f:
        # The command's name may hold spaces; the fields after it do not.
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def load_average():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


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

    def cpu(self):
        try:
            return cpu_seconds(self.pid)
        except OSError:
            return 0.0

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
            seconds, cpu, doc = load(empty)
            doc.close(True)
        return seconds, cpu

    def load(path):
        # A LibreOffice stopped at the cap leaves its lock beside the book,
        # and the next one would not open it.
        folder, name = os.path.split(os.path.abspath(path))
        lock = os.path.join(folder, f".~lock.{name}#")
        if os.path.exists(lock):
            os.remove(lock)
        url = office.uno.systemPathToFileUrl(os.path.abspath(path))
        c = office.cpu()
        t = time.perf_counter()
        doc = office.desktop.loadComponentFromURL(url, "_blank", 0, (prop("Hidden", True),))
        doc.calculateAll()
        seconds = time.perf_counter() - t
        return seconds, office.cpu() - c, doc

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

    empty_seconds, empty_cpu = start()
    try:
        for shape, rows, path in books:
            if fresh:
                # A fresh LibreOffice a book: its peak memory is the book's own.
                office.close()
                empty_seconds, empty_cpu = start()
            row = {"shape": shape, "rows": rows,
                   "taken": f"{datetime.date.today()} {'fresh' if fresh else 'shared'} load {load_average()}"}
            base = office.reset_peak()
            loaded = capped(lambda: load(path))
            if loaded is None:
                row["load_s"] = f">{cap}"
                each(row)
                continue
            seconds, cpu, doc = loaded
            row["load_s"] = f"{max(seconds - empty_seconds, 0.0):.3f}"
            row["load_cpu_s"] = f"{max(cpu - empty_cpu, 0.0):.2f}"
            sheet = doc.Sheets.getByIndex(0)
            for field, cell, value in edits(shape, rows):
                col, r = cell_position(cell)

                def edit():
                    c = office.cpu()
                    t = time.perf_counter()
                    sheet.getCellByPosition(col, r).setValue(value)
                    doc.calculate()
                    return time.perf_counter() - t, office.cpu() - c
                took = capped(edit)
                if took is None:
                    row[field + "_s"] = f">{cap}"
                    break
                row[field + "_s"] = f"{took[0]:.4f}"
                row[field + "_cpu_s"] = f"{took[1]:.2f}"
            else:
                row["peak_mb"] = f"{max(memory_kb(office.pid, 'VmHWM') - base, 0) / 1024:.0f}"
                doc.close(True)
            each(row)
    finally:
        office.close()


def calc_save_times(books, empty, scratch, cap, each):
    """Calc's seconds to save each (shape, rows, path) as .xlsx once loaded
    and computed: each(row) is called with a baseline row's load and save
    fields as each book is done."""
    import uno  # noqa: F401
    from com.sun.star.beans import PropertyValue

    def prop(name, value):
        p = PropertyValue()
        p.Name, p.Value = name, value
        return p

    office = Office(scratch)
    out = os.path.join(scratch, "saved.xlsx")
    url = office.uno.systemPathToFileUrl(out)
    store = (prop("FilterName", "Calc Office Open XML"), prop("Overwrite", True))

    def load(path):
        c = office.cpu()
        t = time.perf_counter()
        doc = office.desktop.loadComponentFromURL(office.uno.systemPathToFileUrl(os.path.abspath(path)), "_blank", 0,
                                                  (prop("Hidden", True),))
        doc.calculateAll()
        return time.perf_counter() - t, office.cpu() - c, doc

    try:
        # The first load and the first save of a fresh LibreOffice pay its
        # start and the filter's: the empty book is loaded and saved twice
        # and the second load is the one taken off.
        for _ in range(2):
            empty_seconds, empty_cpu, doc = load(empty)
            doc.storeToURL(url, store)
            doc.close(True)
        for shape, rows, path in books:
            row = {"taken": f"{datetime.date.today()} shared load {load_average()}"}
            timer = threading.Timer(cap, office.kill)
            timer.start()
            try:
                seconds, cpu, doc = load(path)
                row["load_s"] = f"{max(seconds - empty_seconds, 0.0):.3f}"
                row["load_cpu_s"] = f"{max(cpu - empty_cpu, 0.0):.2f}"
                # Best of three saves of the one document, as ours is the
                # best of three runs.
                saves = []
                for _ in range(3):
                    c = office.cpu()
                    t = time.perf_counter()
                    doc.storeToURL(url, store)
                    saves.append((time.perf_counter() - t, office.cpu() - c))
                row["save_s"] = f"{min(w for w, _ in saves):.3f}"
                row["save_cpu_s"] = f"{min(c for _, c in saves):.2f}"
                doc.close(True)
            except Exception:
                if timer.is_alive():
                    raise
                row.setdefault("load_s", f">{cap}")
                row["save_s"] = f">{cap}"
                each(shape, rows, row)
                office.close()
                office = Office(scratch)
                continue
            finally:
                timer.cancel()
            each(shape, rows, row)
    finally:
        office.close()


def our_save_times(tool, books, scratch, runs=3):
    """Ours, each book loaded in a process of its own and saved by the
    tool's --save, best of `runs`: the save's clock and CPU seconds."""
    result = []
    out = os.path.join(scratch, "ours.xlsx")
    for shape, rows, path in books:
        best = None
        for _ in range(runs):
            taken_load = load_average()
            line = subprocess.run([tool, "--save", out, path], check=True, capture_output=True,
                                  text=True).stdout.splitlines()[-1].split("\t")
            # The file, load seconds and CPU, formulas, #CALC!, whole or
            # stopped, peak MB, then the save's clock and CPU seconds.
            r = {"save": float(line[7]), "cpu": float(line[8]), "taken_load": taken_load}
            if best is None:
                best = r
                continue
            best["save"] = min(best["save"], r["save"])
            best["cpu"] = min(best["cpu"], r["cpu"])
            best["taken_load"] = max(best["taken_load"], r["taken_load"], key=float)
        result.append(best)
    return result


def print_save_table(books, ours, baseline, markdown):
    """Ours beside Calc, a row a book: the save's seconds by the clock and in
    CPU and their ratios (ours over Calc)."""
    rows = []
    for (shape, n, _), o in zip(books, ours):
        c = baseline.get((shape, n), {})
        save, cpu = field(c, "save_s"), field(c, "save_cpu_s")
        taken = (c.get("taken") or "").split(" load ")
        rows.append((f"{LABELS.get(shape, shape)}", n, figure(save, 2), figure(cpu, 2), f"{o['save']:.2f}",
                     f"{o['cpu']:.2f}", ratio(o["save"], save), ratio(o["cpu"], cpu),
                     f"{taken[-1] if len(taken) > 1 else '?'} / {o['taken_load']}"))
    if markdown:
        print("| book | rows | save Calc s | CPU Calc | save ours s | CPU ours | clock x | CPU x |")
        print("|---|---|---|---|---|---|---|---|")
        for r in rows:
            print("| " + " | ".join(str(x) for x in r[:-1]) + " |")
        return
    print(f"{'book':<32}{'rows':>7}{'Calc s':>9}{'CPU':>8}{'ours s':>8}{'CPU':>8}{'wall x':>7}{'CPU x':>7}  load")
    for r in rows:
        print(f"{r[0]:<32}{r[1]:>7}{r[2]:>9}{r[3]:>8}{r[4]:>8}{r[5]:>8}{r[6]:>7}{r[7]:>7}  {r[8]}")
    print("(seconds to save as .xlsx, the load not counted; CPU: user+system seconds of the whole process;"
          " x: ours over Calc; load: the machine's load average when Calc was timed / when ours was)", flush=True)


def check_saved(tool, books, scratch):
    """Saves each book through ours, opens what was written in Calc and
    compares it with the book as Calc opens it: every cell's value and
    formula, and the kind of number format (date, time, percent...) of
    every 37th row of the formula column, the format each formula's result
    is written with (its code may differ: ours implies dd/mm/yyyy where
    Calc implies its locale's). False when any differ."""
    import uno  # noqa: F401
    from com.sun.star.beans import PropertyValue
    hidden = PropertyValue()
    hidden.Name, hidden.Value = "Hidden", True
    office = Office(scratch)
    same = True
    try:
        for i, (shape, rows, path) in enumerate(books):
            saved = os.path.join(scratch, f"saved-{i}.xlsx")
            subprocess.run([tool, "--save", saved, path], check=True, capture_output=True)
            docs = [office.desktop.loadComponentFromURL(office.uno.systemPathToFileUrl(os.path.abspath(p)),
                                                        "_blank", 0, (hidden,)) for p in (path, saved)]
            docs[0].calculateAll()
            wrong = []
            cells = 0
            for s in range(docs[0].Sheets.getCount()):
                sheets = [d.Sheets.getByIndex(s) for d in docs]
                ends = []
                for sheet in sheets:
                    cursor = sheet.createCursor()
                    cursor.gotoEndOfUsedArea(False)
                    ends.append((cursor.RangeAddress.EndColumn, cursor.RangeAddress.EndRow))
                if ends[0] != ends[1]:
                    wrong.append(f"sheet {s + 1}: used area ends at {ends[0]} in the book, {ends[1]} saved")
                    continue
                last_col, last_row = ends[0]
                areas = [sh.getCellRangeByPosition(0, 0, last_col, last_row) for sh in sheets]
                values = [a.getDataArray() for a in areas]
                formulas = [a.getFormulaArray() for a in areas]
                for r in range(last_row + 1):
                    for c in range(last_col + 1):
                        cells += 1
                        a, b = values[0][r][c], values[1][r][c]
                        fa, fb = formulas[0][r][c], formulas[1][r][c]
                        if (a != b and not (isinstance(a, float) and isinstance(b, float)
                                            and abs(a - b) <= 1e-9 * max(1.0, abs(a)))) or fa != fb:
                            wrong.append(f"sheet {s + 1} {'ABCDEFGHIJ'[c]}{r + 1}: book {fa!r} = {a!r},"
                                         f" saved {fb!r} = {b!r}")
                if s == formula_cells(shape, rows)[0]:
                    col = formula_cells(shape, rows)[1]
                    for r in list(formula_cells(shape, rows)[2])[::37]:
                        # The kind without its "defined by the file" bit (1).
                        kinds = [d.NumberFormats.getByKey(sh.getCellByPosition(col, r).NumberFormat).Type & ~1
                                 for d, sh in zip(docs, sheets)]
                        if kinds[0] != kinds[1]:
                            shown = [sh.getCellByPosition(col, r).getString() for sh in sheets]
                            wrong.append(f"{'ABCDEFGHIJ'[col]}{r + 1} shows {shown[0]!r} in the book,"
                                         f" {shown[1]!r} saved (format kinds {kinds[0]}, {kinds[1]})")
            for d in docs:
                d.close(True)
            same = same and not wrong
            print(f"{shape} ({rows} rows) saved: {cells} cells compared, {len(wrong)} differ"
                  + "".join(f"\n  {w}" for w in wrong[:10]), flush=True)
    finally:
        office.close()
    return same


def check_values(tool, books, scratch):
    """Opens each book in ours and in Calc and compares the values of its
    formula column; prints each book's count of cells compared and the
    first cells that differ. False when any differ."""
    import uno  # noqa: F401
    from com.sun.star.beans import PropertyValue
    hidden = PropertyValue()
    hidden.Name, hidden.Value = "Hidden", True
    args = [tool]
    dumps = []
    for i, (shape, rows, path) in enumerate(books):
        dumps.append(os.path.join(scratch, f"values-{i}.tsv"))
        args += ["--values", dumps[-1], path]
    subprocess.run(args, check=True, capture_output=True)
    office = Office(scratch)
    same = True
    try:
        for (shape, rows, path), dump in zip(books, dumps):
            cells = formula_cells(shape, rows)
            ours = {}
            with open(dump, encoding="utf-8") as f:
                for line in f:
                    s, c, r, value = line.rstrip("\n").split("\t", 3)
                    ours[(int(s), int(c), int(r))] = value
            doc = office.desktop.loadComponentFromURL(office.uno.systemPathToFileUrl(os.path.abspath(path)),
                                                      "_blank", 0, (hidden,))
            doc.calculateAll()
            wrong = []
            count = 0
            for sheet_index, col, rng in cells:
                sheet = doc.Sheets.getByIndex(sheet_index)
                column = sheet.getCellRangeByPosition(col, rng.start, col, rng.stop - 1).getDataArray()
                count += len(column)
                for r, (calc,) in zip(rng, column):
                    mine = ours.get((sheet_index, col, r))
                    calc_text = calc
                    if isinstance(calc, float):
                        try:
                            ok = mine is not None and abs(float(mine) - calc) <= 1e-9 * max(1.0, abs(calc))
                        except ValueError:
                            ok = False
                    else:
                        ok = mine == calc
                    if not ok:
                        cell = sheet.getCellByPosition(col, r)
                        if cell.getError() != 0:
                            calc_text = cell.getString()
                            ok = mine == calc_text
                    if not ok:
                        where = f"{sheet.Name}!" if len(cells) > 1 else ""
                        wrong.append(f"{where}{'ABCDEFGHIJ'[col]}{r + 1}: Calc {calc_text!r}, ours {mine!r}")
            doc.close(True)
            same = same and not wrong
            print(f"{shape} ({rows} rows): {count} cells compared, {len(wrong)} differ"
                  + "".join(f"\n  {w}" for w in wrong[:10]), flush=True)
    finally:
        office.close()
    return same


def our_times(tool, books, empty, runs=3):
    """Ours, each book in a process of its own (as Calc is timed, its memory
    the book's own) after an empty book, best of `runs`: per book the load,
    each edit's seconds, the #CALC! count after the load and the peak MB."""
    result = []
    for shape, rows, path in books:
        best = None
        for _ in range(runs):
            args = [tool, empty, empty]
            for _, cell, value in edits(shape, rows):
                args += ["--edit", f"{cell}={value}"]
            args.append(path)
            taken_load = load_average()
            out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
            lines = []
            for line in out.splitlines():
                # The file, clock and CPU seconds, formulas, #CALC!, whole or
                # stopped, peak MB, then clock and CPU seconds of each edit.
                name, seconds, cpu, formulas, stopped, state, peak, *edit_seconds = line.split("\t")
                lines.append({"load": float(seconds), "cpu": float(cpu), "stopped": int(stopped),
                              "whole": state == "whole", "peak": float(peak), "taken_load": taken_load,
                              "edits": [(float(w), float(c)) for w, c in zip(edit_seconds[::2], edit_seconds[1::2])]})
            if len(lines) != 3:
                sys.exit(f"brakon_workbook_calc did not open {path}")
            r, empty_run = lines[2], lines[1]
            r["load"] = max(r["load"] - empty_run["load"], 0.0)
            r["cpu"] = max(r["cpu"] - empty_run["cpu"], 0.0)
            r["edits"] = {field: e for (field, _, _), e in zip(edits(shape, rows), r["edits"])}
            if best is None:
                best = r
                continue
            best["load"] = min(best["load"], r["load"])
            best["cpu"] = min(best["cpu"], r["cpu"])
            best["peak"] = min(best["peak"], r["peak"])
            best["stopped"] = max(best["stopped"], r["stopped"])
            best["whole"] = best["whole"] and r["whole"]
            best["taken_load"] = max(best["taken_load"], r["taken_load"], key=float)
            for field, (w, c) in r["edits"].items():
                bw, bc = best["edits"][field]
                best["edits"][field] = (min(bw, w), min(bc, c))
        result.append(best)
    return result


def read_baseline(path):
    rows = {}
    if os.path.exists(path):
        with open(path, newline="") as f:
            for r in csv.DictReader(filter(lambda line: not line.startswith("#"), f)):
                rows[(r["shape"], int(r["rows"]))] = r
    return rows


def write_baseline(path, rows, version):
    # Lines "# Note: ..." written by hand stay.
    notes = []
    if os.path.exists(path):
        with open(path) as f:
            notes = [line for line in f if line.startswith("# Note:")]
    with open(path, "w", newline="") as f:
        f.write(f"# LibreOffice Calc {version}, timed by scripts/workbook-vs-calc.py --calc: seconds "
                "(load with calculateAll, less an empty book's; an edit: setValue then calculate), "
                "peak MB above the process before the book; >N: stopped after N seconds\n"
                "# CPU seconds: utime+stime of soffice.bin (every thread) from /proc/PID/stat around "
                "each step, in clock ticks of 10 ms; the load's less an empty book's; second_edit: a shape's "
                "second precedent edit; taken: the date, 'fresh' (a LibreOffice started for the book, its "
                "memory the book's own) or 'shared', and the one-minute load average of the machine "
                f"({os.cpu_count()} cores) as the book was started\n"
                "# Rows without 'taken' were timed earlier by the clock only: the 10,000-row books each in a "
                "fresh LibreOffice on a quiet machine, the 100,000-row books with two to four LibreOffice runs "
                "side by side, some on a loaded machine (their times may be high)\n")
        f.writelines(notes)
        w = csv.DictWriter(f, fieldnames=FIELDS, lineterminator="\n")
        w.writeheader()
        for key in sorted(rows, key=lambda k: (k[1], list(SHAPES).index(k[0]) if k[0] in SHAPES else 99)):
            w.writerow({k: rows[key].get(k, "") for k in FIELDS})


def field(row, name):
    """A baseline figure as a float (nan where there is none, inf where Calc
    was stopped)."""
    text = row.get(name) or ""
    if text.startswith(">"):
        return float("inf")
    try:
        return float(text)
    except ValueError:
        return float("nan")


def ratio(ours, calc):
    return f"{ours / calc:.2f}" if calc == calc and 0 < calc < float("inf") else "-"


def figure(x, digits):
    if x != x:
        return "?"
    if x == float("inf"):
        return "stopped"
    return f"{x:.{digits}f}"


def print_table(books, ours, baseline):
    print(f"{'book':<18}{'rows':>7}{'Calc s':>9}{'CPU':>8}{'ours s':>8}{'CPU':>8}{'wall x':>7}{'CPU x':>7}"
          f"{'cores':>6}{'#CALC!':>7}{'edit Calc':>10}{'CPU':>6}{'ours':>8}{'CPU':>7}{'edit2 Calc':>11}{'ours':>8}"
          f"{'other Calc':>11}{'ours':>8}{'MB Calc':>8}{'ours':>6}  load")
    for (shape, rows, _), o in zip(books, ours):
        c = baseline.get((shape, rows), {})
        load, cpu = field(c, "load_s"), field(c, "load_cpu_s")
        nan = (float("nan"), float("nan"))
        e, e2, u = (o["edits"].get(f, nan) for f in EDIT_FIELDS)
        taken = (c.get("taken") or "").split(" load ")
        print(f"{shape:<18}{rows:>7}{figure(load, 3):>9}{figure(cpu, 2):>8}{o['load']:>8.3f}{o['cpu']:>8.2f}"
              f"{ratio(o['load'], load):>7}{ratio(o['cpu'], cpu):>7}{ratio(o['cpu'], o['load']):>6}"
              f"{str(o['stopped']) + ('' if o['whole'] else '*'):>7}"
              f"{figure(field(c, 'precedent_edit_s'), 4):>10}{figure(field(c, 'precedent_edit_cpu_s'), 2):>6}"
              f"{figure(e[0], 4):>8}{figure(e[1], 3):>7}"
              f"{figure(field(c, 'second_edit_s'), 4):>11}{figure(e2[0], 4):>8}"
              f"{figure(field(c, 'unrelated_edit_s'), 4):>11}{figure(u[0], 4):>8}"
              f"{figure(field(c, 'peak_mb'), 0):>8}{o['peak']:>6.0f}  {taken[-1] if len(taken) > 1 else ''}"
              f" / {o['taken_load']}")
    print("(seconds; load less an empty book's; CPU: user+system seconds of the whole process, every thread;"
          " x: ours over Calc; cores: ours, CPU over clock seconds of the load;"
          " #CALC!: cells so, * when the calculation stopped before the end;"
          " edit: a cell the formulas read, edit2: a second such cell where the shape has one,"
          " other: a cell nothing reads; MB: peak above the process before the book;"
          " load: the machine's load average when Calc was timed / when ours was, the highest of its runs)",
          flush=True)


# The books as the README names them.
LABELS = {"shares": "shares of a total", "COUNTIF": "COUNTIF(A:A,A2)", "VLOOKUP sorted": "VLOOKUP, sorted",
          "SUMIFS order": 'SUMIFS, ">="&C2', "COUNTIFS dates": "COUNTIFS, dates",
          "COUNTIF constant": 'COUNTIF(D:D,">50")', "COUNTIF wildcard": 'COUNTIF(A:A,"Ō*")',
          "running computed": "running total of ROW()", "whole column": "SUM(A:A) of ROW()",
          "texts": "texts built per row", "whole row": "SUM(Data!2:2), whole rows",
          "running balance": "running balance, edit at A1", "INDEX/MATCH": "INDEX/MATCH, edit of a key",
          "NORM.DIST": "NORM.DIST(D2,60,25,TRUE)", "distance": "distance by ACOS of latitudes, longitudes",
          "LARGE top list": "LARGE(E$2:E$N,ROW()-1)", "SMALL top list": "SMALL(E$2:E$N,ROW()-1)",
          "two conditions": "SUMPRODUCT of two conditions", "rolling window": "SUMIFS, rolling 30 days",
          "SUMIFS order of 16 places": 'SUMIFS, ">="&C2, 16 places',
          "ten sheets": "ten sheets, each adding the one before",
          "two-key lookup": "{INDEX(E,MATCH(1,(A=A2)*(D=D2),0))}", "group join": '{TEXTJOIN(", ",TRUE,IF(A=A2,D,""))}',
          "conditions with blanks": "two conditions, 1 in 71 amounts blank",
          "two keys with blanks": "SUMPRODUCT((A=A2)*(D=D2)*E), blanks",
          "running OFFSET": "SUM(OFFSET(A$1,0,0,ROW(),1))", "running INDIRECT": 'SUM(INDIRECT("A1:A"&ROW()))',
          "last match": "LOOKUP(2,1/(A$2:A$N=A2),E$2:E$N)",
          "n-th match": '{IFERROR(INDEX(E,SMALL(IF(A=A$2,ROW(A)-1),ROW()-1)),"")}',
          "saving": "places, dates, =C2+ROUND(D2,0)",
          "20 sheets": "20 sheets of districts and a summary reading them",
          "named rates": "rates by defined names on every row"}


def print_markdown(books, ours, baseline):
    """Two tables of a row a book, with a pair of columns (Calc, ours) for
    each number of rows: the README's seconds to load and compute, and an
    edit of a precedent at 100,000 rows (or the most given); then CPU
    seconds, the second edit and the peak memory."""
    counts = sorted({rows for _, rows, _ in books})
    at = 100000 if 100000 in counts else counts[-1]
    ours_of = {(shape, rows): o for (shape, rows, _), o in zip(books, ours)}
    shapes = list(dict.fromkeys(shape for shape, _, _ in books))

    def short(rows):
        return f"{rows // 1000}k" if rows % 1000 == 0 else str(rows)

    def ours_s(x, digits):
        return "-" if x != x else (f"{x:.0f}" if x >= 10 else f"{x:.{digits}f}")

    def pair(shape, rows, calc_field, ours_value, digits=2):
        o = ours_of.get((shape, rows))
        c = field(baseline.get((shape, rows), {}), calc_field)
        calc = baseline.get((shape, rows), {}).get(calc_field) or ""
        return ["> " + calc[1:] if c == float("inf") else ours_s(c, digits),
                ours_s(ours_value(o), digits) if o else "-"]

    def cores(shape):
        # The cores a book's load kept busy: CPU over clock seconds.
        o = ours_of.get((shape, at))
        c = baseline.get((shape, at), {})
        seconds = field(c, "load_s")
        calc = field(c, "load_cpu_s") / seconds if 0 < seconds < float("inf") else float("nan")
        return [ours_s(calc, 1) if calc > 0 else "-",
                ours_s(o["cpu"] / o["load"], 1) if o and o["load"] > 0 else "-"]

    def edit(o, name, part=0):
        return o["edits"].get(name, (float("nan"),) * 2)[part]

    def table(heads, cells):
        print("| book | " + " | ".join(heads) + " |")
        print("|---" * (len(heads) + 1) + "|")
        for shape in shapes:
            print(f"| {LABELS.get(shape, shape)} | " + " | ".join(cells(shape)) + " |")
        print()

    table([f"{side} {short(r)}" for r in counts for side in ("Calc", "ours")] +
          [f"edit Calc {short(at)}", f"edit ours {short(at)}"],
          lambda shape: sum((pair(shape, r, "load_s", lambda o: o["load"]) for r in counts), []) +
          pair(shape, at, "precedent_edit_s", lambda o: edit(o, "precedent_edit"), 3))
    table([f"CPU {side} {short(r)}" for r in counts for side in ("Calc", "ours")] +
          [f"edit CPU {side} {short(at)}" for side in ("Calc", "ours")] +
          [f"edit2 {side} {short(at)}" for side in ("Calc", "ours")] +
          [f"MB {side} {short(at)}" for side in ("Calc", "ours")] +
          [f"cores {side} {short(at)}" for side in ("Calc", "ours")],
          lambda shape: sum((pair(shape, r, "load_cpu_s", lambda o: o["cpu"]) for r in counts), []) +
          pair(shape, at, "precedent_edit_cpu_s", lambda o: edit(o, "precedent_edit", 1)) +
          pair(shape, at, "second_edit_s", lambda o: edit(o, "second_edit"), 3) +
          pair(shape, at, "peak_mb", lambda o: o["peak"], 0) + cores(shape))
    loads = sorted({o["taken_load"] for o in ours}, key=float)
    print(f"Ours timed at a load average of {loads[0]} to {loads[-1]} ({os.cpu_count()} cores).")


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
    ap.add_argument("--check", action="store_true", help="compare the formulas' values in ours and in Calc")
    ap.add_argument("--markdown", action="store_true",
                    help="print ours beside Calc as Markdown tables (the plain one on stderr)")
    ap.add_argument("--save", action="store_true", help="time (or with --check, check) saving as .xlsx")
    args = ap.parse_args()
    shapes = args.shapes.split(",") if args.shapes else ["saving"] if args.save else list(SHAPES)
    for s in shapes:
        if s not in SHAPES:
            sys.exit(f"no shape {s!r}: {', '.join(SHAPES)}")
    if (args.check or not args.calc) and not os.access(args.tool, os.X_OK):
        sys.exit(f"{args.tool} not found: cmake --build build/release --target brakon_workbook_calc")
    if (args.calc or args.check) and not shutil.which("soffice"):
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
                path = os.path.join(folder, f"{shape.replace(' ', '-').replace('/', '-')}-{rows}.xlsx")
                if not os.path.exists(path):
                    write_book(path, shape, rows)
                books.append((shape, rows, path))
        baseline = read_baseline(args.baseline)
        if args.save:
            if args.check:
                sys.exit(0 if check_saved(os.path.abspath(args.tool), books, scratch) else 1)
            if args.calc:
                version = subprocess.run(["soffice", "--version"], capture_output=True, text=True).stdout.split()[1]

                def each_saved(shape, rows, row):
                    # The book's other figures stay as an earlier run left them.
                    kept = read_baseline(args.baseline).get((shape, rows), {"shape": shape, "rows": rows})
                    kept.update(row)
                    baseline[(shape, rows)] = kept
                    write_baseline(args.baseline, baseline, version)
                    print("Calc: " + ", ".join(f"{k} {kept.get(k, '')}" for k in FIELDS), file=sys.stderr, flush=True)
                calc_save_times(books, empty, scratch, args.cap, each_saved)
                return
            ours = our_save_times(os.path.abspath(args.tool), books, scratch)
            print_save_table(books, ours, read_baseline(args.baseline), args.markdown)
            return
        if args.check:
            sys.exit(0 if check_values(os.path.abspath(args.tool), books, scratch) else 1)
        if args.calc:
            version = subprocess.run(["soffice", "--version"], capture_output=True, text=True).stdout.split()[1]

            def each(row):
                baseline[(row["shape"], row["rows"])] = row
                write_baseline(args.baseline, baseline, version)
                print("Calc: " + ", ".join(f"{k} {row.get(k, '')}" for k in FIELDS), file=sys.stderr, flush=True)
            calc_times(books, empty, scratch, args.cap, args.fresh, each)
            return
        ours = our_times(os.path.abspath(args.tool), books, empty)
        # Calc's figures as they stand once ours are timed (a --calc run may
        # have added some meanwhile).
        baseline = read_baseline(args.baseline)
        if args.markdown:
            # The figures behind the tables, that one run gives both.
            with contextlib.redirect_stdout(sys.stderr):
                print_table(books, ours, baseline)
            print_markdown(books, ours, baseline)
        else:
            print_table(books, ours, baseline)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
