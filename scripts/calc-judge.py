#!/usr/bin/env python3
"""LibreOffice Calc as the judge of the workbook's formulas.

  calc-judge.py [TABLE]
      Reads the table of formulas (platform/sheet/formula/tests/data/
      calc-judge.tsv by default), has Calc compute every formula over the
      table's book, and writes Calc's answers into the table's third column.
      The fourth and fifth columns (our expected answer where Calc's is not
      the one we follow, and why) are kept as they are.

  calc-judge.py --xlsx BOOK.xlsx [TABLE]
      Has Calc load a workbook we exported, recompute every formula on load,
      and compares its results with the values our export cached in the file.
      Each difference is told by its reason: only the kind the file gives a
      value, an answer the table already records (Calc computes what it did
      in the judge), or one the file made (Calc computes otherwise there than
      in the judge: listed in full). Exit status 1 when any differs. The test
      writes the table's book there when asked:
        BRAKON_CALC_JUDGE_XLSX=/tmp/x QT_QPA_PLATFORM=offscreen
            build/test/platform_sheet_tests --gtest_filter=FormulaCalcJudge.TheBook*
        scripts/calc-judge.py --xlsx /tmp/x/calc-judge.xlsx

  calc-judge.py --cached BOOK.xlsx
      Has Calc load a workbook we exported WITHOUT computing it again, and
      write it back: every formula's value as Calc took it from our file
      must be ours and of its kind (TRUE/FALSE a truth value, an error an
      error, not 1/0 or a text). Exit status 1 when any differs.

  calc-judge.py --formats [TABLE]
      Has Calc (New Zealand English) show each value of the table of number
      formats (platform/sheet/tests/data/calc-formats.tsv by default) in a
      cell with the row's format code, and through TEXT(), and writes what it
      shows (getString()) and the colour the code paints it in into the
      table's last columns.

  calc-judge.py --format-files [TABLE]
      Has Calc make a small book with the table's codes and values, save it
      as .ods and as .xlsx (platform/sheet/tests/data/calc-formats.ods and
      .xlsx), load each file back and write every cell's shown string into
      calc-formats-files.tsv beside them: what a reader of the files must
      show. The same for calc-formats-dates.ods, dates that follow the
      locale's order as other writers write them (made here, not by Calc).

  calc-judge.py --shown [TABLE]
      Has Calc (New Zealand English) show the formulas of the table of
      shown results (platform/sheet/tests/data/calc-shown.tsv by default)
      over its cells, each number in the format code the table gives it,
      and writes what each formula's cell shows (getString) into the
      table's last column: how a formula cell without a format of its own
      shows its result.

  calc-judge.py --case-files
      Has Calc save two small books, one comparing texts with their case
      (as Calc saves a book by default) and one without, as .ods
      (platform/sheet/tests/data/calc-case-sensitive.ods and
      calc-case-ignored.ods), and writes what each formula shows into
      calc-case.tsv beside them.

  calc-judge.py --missing
      Lists the functions Calc knows (its FunctionDescriptions) that Excel
      also has and our functions (the rows of platform/sheet/formula/
      FormulaFunctions*.cpp) lack, by Excel's names: each of Calc's
      functions is put in a cell and the book saved as .xlsx, where Calc
      writes Excel's name (those Excel lacks come back as Calc's own or as
      #NAME?, and are left out).

  These three talk to LibreOffice through its Python bridge (python3-uno),
  by the session scripts/calc_session.py starts; when this Python has no
  bridge, they run again under /usr/bin/python3.

Needs LibreOffice (soffice) on the PATH; the build never runs this script.
Standard library only, and LibreOffice's Python bridge for --formats and
--format-files.
"""
import csv
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile
from xml.etree import ElementTree as ET
from xml.sax.saxutils import escape, quoteattr

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from calc_session import Calc  # noqa: E402

DEFAULT_TABLE = os.path.join(HERE, "..", "platform", "sheet", "formula", "tests", "data", "calc-judge.tsv")

# Where the formulas go: column Z of the first sheet, one a row from row 1
# (the test puts them in the same cells: ROW() and whole rows see them).
CASE_COLUMN = 25
JUDGE_SHEET = "Judge"


# ---- the table ----

class Table:
    def __init__(self, path):
        self.path = path
        with open(path, encoding="utf-8") as f:
            self.lines = f.read().split("\n")
        if self.lines and self.lines[-1] == "":
            self.lines.pop()
        self.sheets = []
        # A comment line "# locale: en-NZ" has Calc judge in that locale
        # (texts read as dates, amounts...); English (United States) else.
        self.locale = "en-US"
        self.cells = []   # (sheet, col, row, kind, content)
        self.cases = []   # (line index, formula)
        for i, line in enumerate(self.lines):
            if line.startswith("# locale:"):
                self.locale = line.split(":", 1)[1].strip()
            if not line or line.startswith("#"):
                continue
            f = line.split("\t")
            if f[0] == "sheet":
                self.sheets.append(f[1])
            elif f[0] == "cell":
                col, row = parse_a1(f[2])
                if f[3] not in ("n", "t", "f", "b"):
                    sys.exit(f"{path}:{i + 1}: cell kind must be n, t, f or b")
                self.cells.append((f[1], col, row, f[3], f[4]))
            elif f[0] == "case":
                self.cases.append((i, f[1]))
            else:
                sys.exit(f"{path}:{i + 1}: unknown line kind {f[0]!r}")

    def set_calc(self, answers):
        for (i, _), answer in zip(self.cases, answers):
            f = self.lines[i].split("\t")
            while len(f) < 5:
                f.append("")
            f[2] = answer
            self.lines[i] = "\t".join(f).rstrip("\t")

    def save(self):
        with open(self.path, "w", encoding="utf-8", newline="\n") as f:
            f.write("\n".join(self.lines) + "\n")


def parse_a1(ref):
    m = re.fullmatch(r"([A-Z]+)([0-9]+)", ref)
    if not m:
        sys.exit(f"bad cell name {ref!r}")
    col = 0
    for c in m.group(1):
        col = col * 26 + ord(c) - 64
    return col - 1, int(m.group(2)) - 1


def col_name(col):
    s = ""
    col += 1
    while col:
        col, r = divmod(col - 1, 26)
        s = chr(65 + r) + s
    return s


def quote_sheet(name):
    return "'" + name.replace("'", "''") + "'"


# ---- the flat ODF document ----

# Functions newer than the file format Calc reads our formulas in are named
# there as Excel names them in its files.
NEWER_FUNCTIONS = ("IFNA", "CONCAT")
NEWER_FUNCTIONS += ("DAYS", "IFS", "MAXIFS", "MINIFS", "SWITCH", "TEXTJOIN", "UNICHAR", "UNICODE", "XOR")
NEWER_FUNCTIONS += ("ACOT", "ACOTH", "AGGREGATE", "BITAND", "BITLSHIFT", "BITOR", "BITRSHIFT", "BITXOR", "CEILING.MATH",
                    "CEILING.PRECISE", "COMBINA", "COT", "COTH", "CSC", "CSCH", "FLOOR.MATH", "FLOOR.PRECISE", "SEC", "SECH")
# Functions Calc's reader of Excel's syntax does not know by any name: a
# formula that calls one goes in Calc's own syntax (naming no cells).
CALC_SYNTAX_FUNCTIONS = ("IMCOSH", "IMCOT", "IMCSC", "IMCSCH", "IMSEC", "IMSECH", "IMSINH", "IMTAN")
NEWER_FUNCTIONS += ("COVARIANCE.P", "COVARIANCE.S", "FORECAST.LINEAR", "GAMMA", "MODE.MULT", "MODE.SNGL",
                    "PERCENTILE.EXC", "PERCENTILE.INC", "PERCENTRANK.EXC", "PERCENTRANK.INC", "PERMUTATIONA",
                    "QUARTILE.EXC", "QUARTILE.INC", "RANK.AVG", "RANK.EQ", "STDEV.P", "STDEV.S", "VAR.P", "VAR.S")
NEWER_FUNCTIONS += ("BETA.DIST", "BETA.INV", "BINOM.DIST", "BINOM.INV", "CHISQ.DIST", "CHISQ.DIST.RT",
                    "CHISQ.INV", "CHISQ.INV.RT", "CHISQ.TEST", "CONFIDENCE.NORM", "CONFIDENCE.T", "ERF.PRECISE",
                    "ERFC.PRECISE", "EXPON.DIST", "F.DIST", "F.DIST.RT", "F.INV", "F.INV.RT", "F.TEST", "GAMMA.DIST",
                    "GAMMA.INV", "GAUSS", "HYPGEOM.DIST", "LOGNORM.DIST", "LOGNORM.INV", "NEGBINOM.DIST", "NORM.DIST",
                    "NORM.INV", "NORM.S.DIST", "NORM.S.INV", "PHI", "POISSON.DIST", "T.DIST", "T.DIST.2T", "T.DIST.RT",
                    "T.INV", "T.INV.2T", "T.TEST", "WEIBULL.DIST", "Z.TEST")
NEWER_FUNCTIONS += ("ARABIC", "BASE", "DECIMAL", "NUMBERVALUE", "SHEETS", "SHEET", "FORMULATEXT", "ISFORMULA")
NEWER_FUNCTIONS += ("ISOWEEKNUM", "PDURATION", "RRI")
NEWER_FUNCTIONS += ("MUNIT",)


def outside_strings(formula, change):
    """The formula with change() applied to each part outside "..." texts."""
    parts = re.split(r'("(?:[^"]|"")*")', formula)
    return "".join(p if i % 2 else change(p) for i, p in enumerate(parts))


def calc_formula(formula):
    """The formula as Calc's reader takes it, meaning the same."""
    x = outside_strings(formula, lambda p: re.sub(
        r"(?<![\w.])(" + "|".join(map(re.escape, NEWER_FUNCTIONS)) + r")\(", lambda m: "_xlfn." + m.group(1).upper() + "(", p, flags=re.I))
    # Calc reads no error constants (#N/A) in Excel's syntax; a formula that
    # has one goes in Calc's own syntax, which differs only in its argument
    # separator while the formula names no cells.
    bare = "".join(re.split(r'"(?:[^"]|"")*"', x))
    calc_only = re.search(r"\b(" + "|".join(CALC_SYNTAX_FUNCTIONS) + r")\(", bare, flags=re.I)
    if "#" in bare or calc_only:
        names = re.sub(r"\b(" + "|".join(CALC_SYNTAX_FUNCTIONS) + r")\(", "(", bare, flags=re.I)
        if re.search(r"[A-Za-z]+[0-9]+|:|!", re.sub(r"#N/A|#[A-Z/0]+[!?]", "", names)):
            sys.exit(f"an error constant or a function known only in Calc's syntax in a formula that names cells: {formula}")
        return "of:" + odf_separators(x)
    return "msoxl:" + x


def odf_separators(formula):
    """Excel's separators as OpenFormula's: ";" between arguments, and in an
    array constant ";" between columns and "|" between rows."""
    out, depth, quoted = [], 0, False
    for c in formula:
        if c == '"':
            quoted = not quoted
        elif not quoted:
            if c == "{":
                depth += 1
            elif c == "}":
                depth -= 1
            elif c == ";" and depth > 0:
                c = "|"
            elif c == ",":
                c = ";"
        out.append(c)
    return "".join(out)


def cell_xml(kind, content, array=False):
    if kind == "n":
        return f'<table:table-cell office:value-type="float" office:value={quoteattr(content)}/>'
    if kind == "t":
        return f'<table:table-cell office:value-type="string"><text:p>{escape(content)}</text:p></table:table-cell>'
    if kind == "b":
        # A truth value stored as one (TRUE or FALSE), not a formula's.
        truth = "true" if content.upper() == "TRUE" else "false"
        return (f'<table:table-cell office:value-type="boolean" office:boolean-value="{truth}">'
                f'<text:p>{truth.upper()}</text:p></table:table-cell>')
    # Formulas in the spreadsheet's own A1 syntax (Excel's), as typed; an
    # array formula of one cell spans a matrix of one.
    spans = ' table:number-matrix-columns-spanned="1" table:number-matrix-rows-spanned="1"' if array else ""
    return f'<table:table-cell table:formula={quoteattr(calc_formula(content))}{spans}/>'


def array_case(formula):
    """A case written {=...}: its formula, entered as an array formula."""
    if formula.startswith("{=") and formula.endswith("}"):
        return formula[1:-1], True
    return formula, False


def table_xml(name, cells):
    out = [f"<table:table table:name={quoteattr(name)}>"]
    rows = {}
    for (col, row), x in cells.items():
        rows.setdefault(row, {})[col] = x
    next_row = 0
    for row in sorted(rows):
        if row > next_row:
            out.append(f'<table:table-row table:number-rows-repeated="{row - next_row}"><table:table-cell/></table:table-row>')
        out.append("<table:table-row>")
        next_col = 0
        for col in sorted(rows[row]):
            if col > next_col:
                out.append(f'<table:table-cell table:number-columns-repeated="{col - next_col}"/>')
            out.append(rows[row][col])
            next_col = col + 1
        out.append("</table:table-row>")
        next_row = row + 1
    out.append("</table:table>")
    return "\n".join(out)


def judge_document(table):
    sheets = {name: {} for name in table.sheets}
    for sheet, col, row, kind, content in table.cells:
        if sheet not in sheets:
            sys.exit(f"cell on unknown sheet {sheet!r}")
        sheets[sheet][(col, row)] = cell_xml(kind, content)
    first = table.sheets[0]
    judge = {}
    for k, (_, formula) in enumerate(table.cases):
        sheets[first][(CASE_COLUMN, k)] = cell_xml("f", *array_case(formula))
        x = f"{quote_sheet(first)}!{col_name(CASE_COLUMN)}{k + 1}"
        # What the value is, told apart by Calc itself: its kind, every digit
        # of a number, and the text or error as shown.
        helpers = [f"=ISNUMBER({x})", f"=ISTEXT({x})", f"=ISLOGICAL({x})", f"=ISERROR({x})",
                   f'=IF(ISNUMBER({x}),TEXT({x},"0.0000000000000000E+000"),"")', f"={x}"]
        for c, h in enumerate(helpers):
            judge[(c, k)] = cell_xml("f", h)
    body = "\n".join(table_xml(name, cells) for name, cells in sheets.items())
    body += "\n" + table_xml(JUDGE_SHEET, judge)
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:msoxl="http://schemas.microsoft.com/office/excel/formula"
 xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:body><office:spreadsheet>
<table:calculation-settings table:case-sensitive="false" table:search-criteria-must-apply-to-whole-cell="true"
 table:use-wildcards="true" table:use-regular-expressions="false" table:automatic-find-labels="false"/>
{body}
</office:spreadsheet></office:body></office:document>
"""


# ---- LibreOffice ----

# The scratch profile: English (United States) number formats whatever the
# machine's locale, and every formula of a file computed again on load.
PROFILE_SETTINGS = """<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Setup/L10N"><prop oor:name="ooSetupSystemLocale" oor:op="fuse"><value>en-US</value></prop></item>
<item oor:path="/org.openoffice.Office.Linguistic/General"><prop oor:name="DefaultLocale" oor:op="fuse"><value>en-US</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="ODFRecalcMode" oor:op="fuse"><value>0</value></prop></item>
</oor:items>
"""


def run_soffice(scratch, source, convert_to, recalc=True, locale="en-US"):
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    if not soffice:
        sys.exit("soffice not found: apt-get install --no-install-recommends libreoffice-calc-nogui")
    profile = os.path.join(scratch, "profile")
    os.makedirs(os.path.join(profile, "user"), exist_ok=True)
    with open(os.path.join(profile, "user", "registrymodifications.xcu"), "w", encoding="utf-8") as f:
        # Recalculation modes: 0 always, 1 never.
        settings = PROFILE_SETTINGS.replace("en-US", locale)
        f.write(settings if recalc else settings.replace("<value>0</value>", "<value>1</value>"))
    out = os.path.join(scratch, "out")
    os.makedirs(out, exist_ok=True)
    cmd = [soffice, "-env:UserInstallation=file://" + profile, "--headless", "--norestore",
           "--convert-to", convert_to, "--outdir", out, source]
    r = subprocess.run(cmd, capture_output=True, text=True, timeout=600)
    if r.returncode != 0:
        sys.exit(f"soffice failed ({r.returncode}):\n{r.stdout}\n{r.stderr}")
    return out


def number_text(x):
    """The shortest text that reads back as the same double."""
    if x == 0:
        return "0"
    if x == int(x) and abs(x) < 1e15:
        return str(int(x))
    return repr(x)


def judge_table(path):
    table = Table(path)
    scratch = tempfile.mkdtemp(prefix="calc-judge-")
    try:
        doc = os.path.join(scratch, "judge.fods")
        with open(doc, "w", encoding="utf-8") as f:
            f.write(judge_document(table))
        # Comma-separated, double quotes, UTF-8 (76), every sheet (-1), the
        # values as they are rather than as their formats show them.
        out = run_soffice(scratch, doc,
                          "csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,false,false,false,-1",
                          locale=table.locale)
        judged = os.path.join(out, f"judge-{JUDGE_SHEET}.csv")
        with open(judged, encoding="utf-8", newline="") as f:
            rows = list(csv.reader(f))
        answers = []
        for k, (_, formula) in enumerate(table.cases):
            r = rows[k] + [""] * 6 if k < len(rows) else [""] * 6
            is_num, is_text, is_bool, is_err, digits, shown = r[:6]
            if is_err == "TRUE":
                answers.append("e:" + shown)
            elif is_bool == "TRUE":
                answers.append("b:" + ("FALSE" if float(digits or 0) == 0 else "TRUE"))
            elif is_num == "TRUE":
                answers.append("n:" + number_text(float(digits)))
            elif is_text == "TRUE":
                answers.append("s:" + shown)
            elif shown in ("", "0"):
                # A formula that shows an empty cell's value: Calc leaves its
                # kind open, a spreadsheet shows 0.
                answers.append("n:0")
            else:
                sys.exit(f"Calc's answer to {formula} is of no kind: {r}")
        table.set_calc(answers)
        table.save()
        print(f"{len(answers)} formulas judged by Calc into {os.path.normpath(path)}")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


# ---- the export check ----

NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
      "r": "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
      "rel": "http://schemas.openxmlformats.org/package/2006/relationships"}


def xlsx_formula_values(path):
    """{(sheet name, cell name): (formula, kind, value)} of every formula cell
    with the value cached in the file."""
    with zipfile.ZipFile(path) as z:
        names = set(z.namelist())
        shared = []
        if "xl/sharedStrings.xml" in names:
            for si in ET.fromstring(z.read("xl/sharedStrings.xml")).findall("m:si", NS):
                shared.append("".join(t.text or "" for t in si.iter(f"{{{NS['m']}}}t")))
        rels = {}
        for rel in ET.fromstring(z.read("xl/_rels/workbook.xml.rels")).findall("rel:Relationship", NS):
            target = rel.get("Target")
            target = target[1:] if target.startswith("/") else "xl/" + target
            rels[rel.get("Id")] = target
        book = ET.fromstring(z.read("xl/workbook.xml"))
        values = {}
        for sheet in book.find("m:sheets", NS).findall("m:sheet", NS):
            part = rels[sheet.get(f"{{{NS['r']}}}id")]
            for c in ET.fromstring(z.read(part)).iter(f"{{{NS['m']}}}c"):
                f = c.find("m:f", NS)
                if f is None:
                    continue
                v = c.find("m:v", NS)
                t = c.get("t", "n")
                text = v.text if v is not None and v.text is not None else ""
                if t == "s":
                    t, text = "str", shared[int(text)]
                elif t == "inlineStr":
                    t, text = "str", "".join(x.text or "" for x in c.iter(f"{{{NS['m']}}}t"))
                if t == "str":
                    # Letters XML cannot hold are written _xHHHH_ (ST_Xstring).
                    text = re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), text)
                values[(sheet.get("name"), c.get("r"))] = (f.text or "", t, text)
        return values


def same_value(a, b):
    (_, ta, va), (_, tb, vb) = a, b
    if ta != tb:
        return False
    if ta == "n":
        try:
            x, y = float(va or 0), float(vb or 0)
        except ValueError:
            return va == vb
        return x == y or abs(x - y) <= 1e-9 * max(abs(x), abs(y))
    if ta == "b":
        return (va or "0") == (vb or "0")
    return va == vb


def answer_of(cell):
    """A cached value (formula, kind, value) told as the table tells an answer."""
    _, t, v = cell
    if t == "e":
        return "e:" + v
    if t == "b":
        return "b:" + ("FALSE" if (v or "0") == "0" else "TRUE")
    if t == "n":
        try:
            return "n:" + number_text(float(v or 0))
        except ValueError:
            return "n:" + v
    return "s:" + v


def same_answer(a, b):
    """Whether Calc's answer after an .xlsx file (a) is its answer in the
    judge (b). Calc's own errors (Err:502...) have no name in .xlsx: it
    writes them as #VALUE!."""
    if a == "e:#VALUE!" and b.startswith("e:Err:"):
        return True
    if a[:2] == b[:2] == "n:":
        try:
            x, y = float(a[2:]), float(b[2:])
            return x == y or abs(x - y) <= 1e-9 * max(abs(x), abs(y))
        except ValueError:
            pass
    return a == b


def check_xlsx(path, table_path=DEFAULT_TABLE):
    ours = xlsx_formula_values(path)
    scratch = tempfile.mkdtemp(prefix="calc-judge-")
    try:
        source = os.path.join(scratch, "ours.xlsx")
        shutil.copyfile(path, source)
        out = run_soffice(scratch, source, "xlsx:Calc MS Excel 2007 XML")
        theirs = xlsx_formula_values(os.path.join(out, "ours.xlsx"))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    # The judged formulas by their cells, to tell a difference the table
    # already knows (Calc computes there what it computed in the judge)
    # from one the file made.
    table = Table(table_path)
    cases = {}
    for k, (i, formula) in enumerate(table.cases):
        f = table.lines[i].split("\t") + ["", "", ""]
        cases[(table.sheets[0], f"{col_name(CASE_COLUMN)}{k + 1}")] = (i + 1, f[2], f[3], f[4])
    reasons = {}
    unnamed = set()
    bad = 0

    def count(reason, text=None):
        reasons[reason] = reasons.get(reason, 0) + 1
        if text:
            print(text)

    for key in sorted(ours):
        if key not in theirs:
            count("Calc wrote no formula there", f"{key[0]}!{key[1]} ={ours[key][0]}: Calc wrote no formula there")
            bad += 1
            continue
        if same_value(ours[key], theirs[key]):
            continue
        bad += 1
        mine, calc = ours[key], theirs[key]
        if theirs[key][1] == "e" and theirs[key][2] == "#NAME?":
            unnamed.update(re.findall(r"([A-Za-z_][A-Za-z0-9_.]*)\(", mine[0]))
        shown = (f"{key[0]}!{key[1]} ={mine[0]}\n    ours: {mine[1]} {mine[2]!r}\n    Calc: {calc[1]} {calc[2]!r}")
        if mine[1] == "str" and calc[1] == "e" and mine[2] == calc[2]:
            count("only in kind: an error our file holds as a text (t=\"str\"), Calc's as an error")
        elif mine[1] == "n" and calc[1] == "b" and same_value(mine, (calc[0], "n", calc[2])):
            count("only in kind: a truth value our file holds as a number, Calc's as a truth value")
        elif key in cases and same_answer(answer_of(calc), cases[key][1]):
            line, judged, expected, why = cases[key]
            mine_told = answer_of(mine)
            if mine[1] == "str" and re.match(r"#|Err:", mine[2]):
                mine_told = "e:" + mine[2]
            elif mine[1] == "n" and mine[2] in ("0", "1") and (expected or judged).startswith("b:"):
                mine_told = answer_of((mine[0], "b", mine[2]))
            if same_answer(mine_told, expected or judged):
                count("Calc computes what it computed in the judge, our file holds the table's answer"
                      + (" (the table follows Excel there)" if expected else " (Calc names its own error #VALUE!)"))
            else:
                count("Calc computes what it computed in the judge; our engine differs (the judge test lists it)",
                      shown + f"\n    table line {line}")
        elif key in cases:
            count("Calc computes otherwise than in the judge: the file changed the formula or its cells",
                  shown + f"\n    judge: {cases[key][1]} (table line {cases[key][0]})")
        else:
            count("a cell the judged formulas read", shown)
    print(f"{len(ours)} formula cells, {bad} differ from Calc's recalculation")
    for reason, n in sorted(reasons.items(), key=lambda x: -x[1]):
        print(f"  {n}: {reason}")
    if unnamed:
        print("functions in formulas Calc answers #NAME? for (unknown to it as the file names them): "
              + ", ".join(sorted(unnamed)))
    return 1 if bad else 0


def check_cached(path, table_path=DEFAULT_TABLE):
    ours = xlsx_formula_values(path)
    scratch = tempfile.mkdtemp(prefix="calc-judge-")
    try:
        source = os.path.join(scratch, "ours.xlsx")
        shutil.copyfile(path, source)
        out = run_soffice(scratch, source, "xlsx:Calc MS Excel 2007 XML", recalc=False)
        theirs = xlsx_formula_values(os.path.join(out, "ours.xlsx"))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    table = Table(table_path)
    cases = {}
    for k, (i, formula) in enumerate(table.cases):
        f = table.lines[i].split("\t") + ["", "", ""]
        cases[(table.sheets[0], f"{col_name(CASE_COLUMN)}{k + 1}")] = (i + 1, f[2], f[3])
    counts = {}
    bad = 0
    for key in sorted(ours):
        calc = theirs.get(key, ("", "none", ""))
        told = answer_of(calc)
        if key in cases:
            line, judged, expected = cases[key]
            # As the book shows it; or, where Calc computes a cell again
            # whatever it is told (it does so for cached errors), as Calc
            # computes it in the judge.
            if same_answer(told, expected or judged):
                reason = "read as the book shows it"
            elif same_answer(told, judged):
                reason = "computed again by Calc, as in the judge"
            else:
                reason = None
        else:
            reason = "read as the book shows it" if same_value(ours[key], calc) else None
        if reason is None:
            bad += 1
            print(f"{key[0]}!{key[1]} ={ours[key][0]}\n    ours: {ours[key][1]} {ours[key][2]!r}\n"
                  f"    Calc: {calc[1]} {calc[2]!r}")
            continue
        kind = {"b": "truth values", "e": "errors", "n": "numbers", "str": "texts"}.get(calc[1], calc[1])
        counts[(reason, kind)] = counts.get((reason, kind), 0) + 1
    print(f"{len(ours)} formula cells read by Calc without computing them, {bad} otherwise than the book shows them")
    for (reason, kind), n in sorted(counts.items()):
        print(f"  {n} {kind}: {reason}")
    return 1 if bad else 0


# ---- number formats shown by Calc (through its Python bridge) ----

DEFAULT_FORMATS = os.path.join(HERE, "..", "platform", "sheet", "tests", "data", "calc-formats.tsv")


class FormatTable:
    """A code, a value and Calc's answers a row; lines starting // are notes."""

    def __init__(self, path):
        self.path = path
        with open(path, encoding="utf-8") as f:
            self.lines = f.read().split("\n")
        if self.lines and self.lines[-1] == "":
            self.lines.pop()
        self.rows = []  # (line index, code, value: float or str)
        for i, line in enumerate(self.lines):
            if not line or line.startswith("//"):
                continue
            f = line.split("\t")
            if len(f) < 2:
                sys.exit(f"{path}:{i + 1}: a row needs a code and a value")
            value = f[1][2:] if f[1].startswith("t:") else float(f[1])
            self.rows.append((i, f[0], value))

    def set_answers(self, answers):
        for (i, _, _), answer in zip(self.rows, answers):
            self.lines[i] = "\t".join(self.lines[i].split("\t")[:2] + list(answer))

    def save(self):
        with open(self.path, "w", encoding="utf-8", newline="\n") as f:
            f.write("\n".join(self.lines) + "\n")


def calc_session():
    """A headless LibreOffice in New Zealand English with a scratch profile,
    every formula of a file computed again on load (scripts/calc_session.py)."""
    return Calc("calc-judge-", profile_settings=PROFILE_SETTINGS.replace("en-US", "en-NZ"))


def put_value(cell, value):
    if isinstance(value, str):
        cell.setString(value)
    else:
        cell.setValue(value)


def judge_formats(path):
    table = FormatTable(path)
    calc = calc_session()
    try:
        book = calc.open()
        sheet = book.Sheets.getByIndex(0)
        answers = []
        for k, (_, code, value) in enumerate(table.rows):
            cell = sheet.getCellByPosition(0, k)
            put_value(cell, value)
            key = calc.format_key(book, code)
            if key is None:
                answers.append(("!refused", "!refused", ""))
                continue
            cell.NumberFormat = key
            text = sheet.getCellByPosition(1, k)
            text.setFormula(f'=TEXT(A{k + 1};"{code.replace(chr(34), chr(34) * 2)}")')
            colour = None if isinstance(value, str) else calc.format_colour(book, key, value)
            answers.append((cell.getString(), text.getString(), "" if colour is None else "%06X" % colour))
        book.close(True)
        table.set_answers(answers)
        table.save()
        print(f"{len(answers)} formats shown by Calc into {os.path.normpath(path)}")
    finally:
        calc.close()


# Beside the table's codes, the book has cells in formats of the locale that
# Calc names by their kind, not by a code: the ones it writes to .ods its own
# way (the standard currency, dates that follow the locale, General).
STANDARD_FORMATS = (("standard currency", "CURRENCY", 1234.5), ("standard currency", "CURRENCY", -1234.5),
                    ("standard date", "DATE", 45351), ("standard number", "NUMBER", 1 / 3),
                    ("standard number", "NUMBER", 0.5), ("standard time", "TIME", 0.75),
                    ("standard date and time", "DATETIME", 45351.75))
# A text with spaces before it (ODF writes them <text:s/>).
SPACED_TEXT = "  Ōtaki"

# Date styles that follow the locale's order (number:automatic-order), as
# other writers and other locales write them: parts, and their forms.
LOCALE_DATES = (
    ("month", "/", "day", "/", "year"), ("day", "/", "month", "/", "year"),
    ("year:long", "-", "month:long", "-", "day:long"), ("day:long", "-", "month:long", "-", "year:long"),
    ("month:long", "/", "day:long", "/", "year:long"), ("year", "-", "month", "-", "day"),
    ("month", "/", "day", "/", "year:long"), ("month:long", "/", "day:long", "/", "year"),
    ("month:long", "-", "day:long"), ("day", "/", "month:long", "/", "year"),
    ("day", " ", "month:textual", " ", "year:long"))


def locale_dates_ods(path):
    """A small .ods of one date in each of LOCALE_DATES, written here (not
    by Calc): a file of another writer."""
    styles, rows = [], []
    for k, parts in enumerate(LOCALE_DATES):
        xml = []
        for p in parts:
            if p in ("/", "-", " "):
                xml.append(f"<number:text>{p}</number:text>")
                continue
            name, _, form = p.partition(":")
            attrs = ' number:style="long"' if form == "long" else ' number:textual="true"' if form == "textual" else ""
            xml.append(f"<number:{name}{attrs}/>")
        styles.append(f'<number:date-style style:name="D{k}" number:automatic-order="true">{"".join(xml)}'
                      f'</number:date-style><style:style style:name="c{k}" style:family="table-cell" '
                      f'style:data-style-name="D{k}"/>')
        label = "".join(parts)
        rows.append(f'<table:table-row><table:table-cell office:value-type="string"><text:p>{escape(label)}</text:p>'
                    f'</table:table-cell><table:table-cell table:style-name="c{k}" office:value-type="date" '
                    f'office:date-value="2024-02-09"/></table:table-row>')
    content = f"""<?xml version="1.0" encoding="UTF-8"?>
<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"
 office:version="1.3"><office:automatic-styles>{"".join(styles)}</office:automatic-styles>
<office:body><office:spreadsheet><table:table table:name="Dates">{"".join(rows)}</table:table></office:spreadsheet></office:body>
</office:document-content>
"""
    manifest = """<?xml version="1.0" encoding="UTF-8"?>
<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.3">
 <manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>
 <manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>
</manifest:manifest>
"""
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.spreadsheet")
        z.writestr("content.xml", content, zipfile.ZIP_DEFLATED)
        z.writestr("META-INF/manifest.xml", manifest, zipfile.ZIP_DEFLATED)
    return len(rows)


def make_format_files(path):
    table = FormatTable(path)
    data = os.path.dirname(os.path.abspath(path))
    calc = calc_session()
    try:
        from com.sun.star.util import NumberFormat
        book = calc.open()
        sheet = book.Sheets.getByIndex(0)
        sheet.Name = "Formats"
        row = 0
        for _, code, value in table.rows:
            key = calc.format_key(book, code)
            if key is None:
                continue
            sheet.getCellByPosition(0, row).setString(code)
            cell = sheet.getCellByPosition(1, row)
            put_value(cell, value)
            cell.NumberFormat = key
            row += 1
        for name, kind, value in STANDARD_FORMATS:
            sheet.getCellByPosition(0, row).setString(name)
            cell = sheet.getCellByPosition(1, row)
            cell.setValue(value)
            cell.NumberFormat = book.NumberFormats.getStandardFormat(getattr(NumberFormat, kind), calc.locale())
            row += 1
        sheet.getCellByPosition(0, row).setString("spaced text")
        sheet.getCellByPosition(1, row).setString(SPACED_TEXT)
        row += 1
        files = {"ods": "calc8", "xlsx": "Calc MS Excel 2007 XML"}
        for ext, filter_name in files.items():
            calc.save(book, os.path.join(data, "calc-formats." + ext), filter_name)
        book.close(True)
        lines = ["// What Calc shows in column B of the books it saved (scripts/calc-judge.py --format-files).",
                 "// file<TAB>cell<TAB>shown (getString)<TAB>the code Calc reads for it"]
        dates = locale_dates_ods(os.path.join(data, "calc-formats-dates.ods"))
        for ext in list(files) + ["dates.ods"]:
            saved = calc.open(os.path.join(data, ("calc-formats." if ext in files else "calc-formats-") + ext))
            sh = saved.Sheets.getByIndex(0)
            for r in range(row if ext in files else dates):
                cell = sh.getCellByPosition(1, r)
                try:
                    code = saved.NumberFormats.getByKey(cell.NumberFormat).FormatString
                except Exception:
                    code = "?"
                lines.append(f"{ext}\tB{r + 1}\t{cell.getString()}\t{code}")
            saved.close(True)
        with open(os.path.join(data, "calc-formats-files.tsv"), "w", encoding="utf-8", newline="\n") as f:
            f.write("\n".join(lines) + "\n")
        print(f"{row} cells in calc-formats.ods and .xlsx, shown by Calc into calc-formats-files.tsv")
    finally:
        calc.close()


DEFAULT_SHOWN = os.path.join(HERE, "..", "platform", "sheet", "tests", "data", "calc-shown.tsv")


def calc_syntax(formula):
    """A formula in Excel's syntax as Calc's setFormula takes it: ";"
    between arguments (the formulas name no array constants)."""
    return outside_strings(formula, lambda p: p.replace(",", ";"))


def judge_shown(path):
    """Rows: n <cell> <number> [<code>] | t <cell> <text> | c <cell>
    <formula> | f <formula> [<shown> [<ours> <why>]]; the f formulas go
    into column K, one a row from the top."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    calc = calc_session()
    try:
        book = calc.open()
        sheet = book.Sheets.getByIndex(0)
        formulas = []
        for i, line in enumerate(lines):
            if not line or line.startswith("//"):
                continue
            f = line.split("\t")
            if f[0] in ("n", "t"):
                cell = sheet.getCellRangeByName(f[1])
                if f[0] == "n":
                    cell.setValue(float(f[2]))
                    if len(f) > 3 and f[3]:
                        key = calc.format_key(book, f[3])
                        if key is None:
                            sys.exit(f"{path}:{i + 1}: Calc refuses the code {f[3]!r}")
                        cell.NumberFormat = key
                else:
                    cell.setString(f[2])
            elif f[0] == "c":
                sheet.getCellRangeByName(f[1]).setFormula(calc_syntax(f[2]))
            elif f[0] == "f":
                sheet.getCellByPosition(10, len(formulas)).setFormula(calc_syntax(f[1]))
                formulas.append(i)
            else:
                sys.exit(f"{path}:{i + 1}: unknown row kind {f[0]!r}")
        book.calculateAll()
        for k, i in enumerate(formulas):
            f = lines[i].split("\t") + ["", ""]
            # A fourth and fifth field (our answer where it is not Calc's,
            # and why) are kept.
            lines[i] = "\t".join([f[0], f[1], sheet.getCellByPosition(10, k).getString()] + f[3:5]).rstrip("\t")
        book.close(True)
    finally:
        calc.close()
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    print(f"{len(formulas)} formulas shown by Calc into {os.path.normpath(path)}")


# The books of the case files: texts in column A, formulas in column B.
CASE_TEXTS = ("Ōtaki", "ŌTAKI", "ōtaki", "O\u0304taki", "Whangārei")
CASE_FORMULAS = ("=A1=A2", "=A1=A3", "=A1=A4", "=A1<>A2", "=A3<A1", "=SUMPRODUCT(--(A1:A5=\"ōtaki\"))",
                 "=COUNTIF(A1:A5,\"ōtaki\")", "=MATCH(\"ŌTAKI\",A1:A5,0)", "=EXACT(A1,A2)", "=IF(A5=\"WHANGĀREI\",1,0)")


def make_case_files():
    data = os.path.join(HERE, "..", "platform", "sheet", "tests", "data")
    calc = calc_session()
    lines = ["// What Calc shows in column B of the books it saved (scripts/calc-judge.py --case-files).",
             "// file<TAB>cell<TAB>formula<TAB>shown (getString)"]
    try:
        for name, ignore in (("calc-case-sensitive.ods", False), ("calc-case-ignored.ods", True)):
            book = calc.open()
            book.IgnoreCase = ignore
            sheet = book.Sheets.getByIndex(0)
            for r, t in enumerate(CASE_TEXTS):
                sheet.getCellByPosition(0, r).setString(t)
            for r, f in enumerate(CASE_FORMULAS):
                sheet.getCellByPosition(1, r).setFormula(calc_syntax(f))
            path = os.path.join(data, name)
            calc.save(book, path, "calc8")
            book.close(True)
            saved = calc.open(path)
            sh = saved.Sheets.getByIndex(0)
            saved.calculateAll()
            for r, f in enumerate(CASE_FORMULAS):
                lines.append(f"{name}\tB{r + 1}\t{f}\t{sh.getCellByPosition(1, r).getString()}")
            saved.close(True)
    finally:
        calc.close()
    with open(os.path.join(data, "calc-case.tsv"), "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    print("calc-case-sensitive.ods and calc-case-ignored.ods saved by Calc, shown into calc-case.tsv")


def missing_functions():
    """Prints the functions of Calc's that Excel has and ours lacks."""
    # Each function is a row (Row("ABS", ...) or RawRow(...)) of its family's file.
    folder = os.path.join(HERE, "..", "platform", "sheet", "formula")
    ours = set()
    for name in sorted(os.listdir(folder)):
        if name.startswith("FormulaFunctions") and name.endswith(".cpp"):
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                ours.update(re.findall(r'\bR(?:awR)?ow\("([A-Z0-9._]+)"', f.read()))
    if not ours:
        sys.exit("no rows of functions found in " + os.path.normpath(folder))
    calc = calc_session()
    try:
        book = calc.open()
        descriptions = calc.smgr.createInstanceWithContext("com.sun.star.sheet.FunctionDescriptions", calc.ctx)
        names = []
        for i in range(descriptions.getCount()):
            for p in descriptions.getByIndex(i):
                if p.Name == "Name":
                    names.append(p.Value)
        sheet = book.Sheets.getByIndex(0)
        for row, name in enumerate(names):
            sheet.getCellByPosition(0, row).setFormula("=" + name + "()")
        out = os.path.join(calc.scratch, "functions.xlsx")
        calc.save(book, out, "Calc MS Excel 2007 XML")
        book.close(True)
        with zipfile.ZipFile(out) as z:
            xml = z.read("xl/worksheets/sheet1.xml").decode("utf-8")
    finally:
        calc.close()
    excel = set()
    for f in re.findall(r"<f[^>]*>([^<]*)</f>", xml):
        m = re.match(r"(?:_xlfn\.)?(?:_xlws\.)?([A-Z][A-Z0-9.]*)\(", f)
        if m and not m.group(1).startswith(("ORG.", "COM.", "_XL")):
            excel.add(m.group(1))
    lacking = sorted(excel - ours)
    print(f"{len(excel)} of Calc's functions have Excel's names; ours lacks {len(lacking)}:")
    print(" ".join(lacking))
    return 0


def with_uno(argv):
    """Runs again under the system's Python when this one has no bridge."""
    try:
        import uno  # noqa: F401
        return None
    except ImportError:
        if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != "/usr/bin/python3":
            return subprocess.call(["/usr/bin/python3", os.path.abspath(__file__)] + argv)
        sys.exit("no Python bridge to LibreOffice: apt-get install -y --no-install-recommends python3-uno")


def main(argv):
    if argv and argv[0] in ("-h", "--help") or argv[:1] == ["--xlsx"] and len(argv) not in (2, 3):
        print(__doc__)
        return 0 if argv[0] != "--xlsx" else 2
    if argv[:1] == ["--xlsx"]:
        return check_xlsx(*argv[1:])
    if argv[:1] == ["--cached"] and len(argv) == 2:
        return check_cached(argv[1])
    if argv[:1] in (["--shown"], ["--case-files"]) and len(argv) <= 2:
        rerun = with_uno(argv)
        if rerun is not None:
            return rerun
        if argv[0] == "--shown":
            judge_shown(argv[1] if len(argv) == 2 else DEFAULT_SHOWN)
        else:
            make_case_files()
        return 0
    if argv == ["--missing"]:
        rerun = with_uno(argv)
        if rerun is not None:
            return rerun
        return missing_functions()
    if argv[:1] in (["--formats"], ["--format-files"]) and len(argv) <= 2:
        rerun = with_uno(argv)
        if rerun is not None:
            return rerun
        (judge_formats if argv[0] == "--formats" else make_format_files)(argv[1] if len(argv) == 2 else DEFAULT_FORMATS)
        return 0
    judge_table(argv[0] if argv else DEFAULT_TABLE)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
