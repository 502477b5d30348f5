#!/usr/bin/python3
"""LibreOffice Calc in New Zealand English as the judge of typed entries.

  calc-entry-judge.py type FILE
      Types each line of FILE into a cell of its own, as a user does (the
      cell's editor and Enter), and prints what Calc made of it: the entry,
      the cell's kind (VALUE, TEXT), its value, the string it shows and its
      number format code. A line "CODE<TAB>ENTRY" gives the cell that format
      before the entry is typed.

  calc-entry-judge.py formula FILE
      Puts each line (a formula, its arguments separated by ";") into a cell
      and prints the same of its result.

The workbook's tests record these answers as data; the build never runs
this script. Needs LibreOffice (soffice) and its Python bridge (python3-uno,
for the system's /usr/bin/python3).
"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

import uno
from com.sun.star.beans import PropertyValue

SETTINGS = """<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Setup/L10N"><prop oor:name="ooSetupSystemLocale" oor:op="fuse"><value>en-NZ</value></prop></item>
<item oor:path="/org.openoffice.Office.Linguistic/General"><prop oor:name="DefaultLocale" oor:op="fuse"><value>en-NZ</value></prop></item>
</oor:items>
"""


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def free_port():
    with socket.socket() as s:
        s.bind(("localhost", 0))
        return s.getsockname()[1]


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("type", "formula"):
        sys.exit(__doc__)
    mode, path = sys.argv[1], sys.argv[2]
    with open(path, encoding="utf-8") as f:
        lines = [l.rstrip("\n") for l in f if l.strip()]
    profile = tempfile.mkdtemp(prefix="calc-entry-judge")
    os.makedirs(os.path.join(profile, "user"))
    with open(os.path.join(profile, "user", "registrymodifications.xcu"), "w", encoding="utf-8") as f:
        f.write(SETTINGS)
    port = free_port()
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
        smgr = ctx.ServiceManager
        desktop = smgr.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
        doc = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (prop("Hidden", True),))
        sheet = doc.Sheets.getByIndex(0)
        frame = doc.getCurrentController().getFrame()
        dispatch = smgr.createInstanceWithContext("com.sun.star.frame.DispatchHelper", ctx)
        formats = doc.getNumberFormats()
        locale = uno.createUnoStruct("com.sun.star.lang.Locale")
        entries = []
        for row, line in enumerate(lines):
            cell = sheet.getCellByPosition(0, row)
            if "\t" in line:
                code, line = line.split("\t", 1)
                key = formats.queryKey(code, locale, False)
                cell.NumberFormat = key if key != -1 else formats.addNew(code, locale)
            entries.append(line)
            if mode == "type":
                # As typed: the cell's editor reads it in the document's locale.
                dispatch.executeDispatch(frame, ".uno:GoToCell", "", 0, (prop("ToPoint", f"$A${row + 1}"),))
                dispatch.executeDispatch(frame, ".uno:EnterString", "", 0, (prop("StringName", line),))
            else:
                cell.setFormula(line)
        doc.calculateAll()
        for row, entry in enumerate(entries):
            cell = sheet.getCellByPosition(0, row)
            code = formats.getByKey(cell.NumberFormat).FormatString
            print(f"{entry}\t{cell.getType().value}\t{cell.getValue()!r}\t{cell.getString()}\t{code}", flush=True)
        doc.close(True)
        try:
            desktop.terminate()
        except Exception:
            pass  # the bridge goes with the office
        office.wait(timeout=60)
    finally:
        if office.poll() is None:
            office.kill()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    main()
