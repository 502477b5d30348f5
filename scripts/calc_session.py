"""One LibreOffice Calc driven over UNO, for the scripts that make or check
the workbook's fixtures: started headless on a pipe of its own with a
profile in a scratch folder, books opened, saved and closed, LibreOffice
ended and the scratch removed at close.

    from calc_session import Calc
    calc = Calc("calc-look-", profile_settings=XCU)
    book = calc.open(path)          # or calc.open() for a new book
    calc.save(book, out, "Calc Office Open XML")
    key = calc.format_key(book, "0.00")  # a number format's key (en-NZ)
    calc.close()
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time


class Calc:
    def __init__(self, prefix="calc-", profile_settings=None, tries=240):
        import uno
        self.uno = uno
        self.scratch = tempfile.mkdtemp(prefix=prefix)
        profile = os.path.join(self.scratch, "profile")
        if profile_settings:
            os.makedirs(os.path.join(profile, "user"), exist_ok=True)
            with open(os.path.join(profile, "user", "registrymodifications.xcu"), "w", encoding="utf-8") as f:
                f.write(profile_settings)
        soffice = shutil.which("soffice") or shutil.which("libreoffice")
        if not soffice:
            sys.exit("soffice not found")
        pipe = "brakon-%s%d" % (prefix, os.getpid())
        self.proc = subprocess.Popen([soffice, "-env:UserInstallation=file://" + profile, "--headless",
                                      "--norestore", "--nologo", "--nodefault", f"--accept=pipe,name={pipe};urp;"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        for _ in range(tries):
            try:
                self.ctx = resolver.resolve(f"uno:pipe,name={pipe};urp;StarOffice.ComponentContext")
                break
            except Exception:
                time.sleep(0.5)
        else:
            self.proc.kill()
            sys.exit("LibreOffice did not answer on its pipe")
        self.smgr = self.ctx.ServiceManager
        self.desktop = self.smgr.createInstanceWithContext("com.sun.star.frame.Desktop", self.ctx)

    def prop(self, name, value):
        p = self.uno.createUnoStruct("com.sun.star.beans.PropertyValue")
        p.Name, p.Value = name, value
        return p

    def open(self, path=None, filter_name=None):
        url = self.uno.systemPathToFileUrl(os.path.abspath(path)) if path else "private:factory/scalc"
        props = [self.prop("Hidden", True)]
        if filter_name:
            props.append(self.prop("FilterName", filter_name))
        return self.desktop.loadComponentFromURL(url, "_blank", 0, tuple(props))

    def save(self, book, path, filter_name):
        book.storeToURL(self.uno.systemPathToFileUrl(os.path.abspath(path)), (self.prop("FilterName", filter_name),))

    def locale(self, language="en", country="NZ"):
        """A locale for the calls that take one: New Zealand English unless told."""
        loc = self.uno.createUnoStruct("com.sun.star.lang.Locale")
        loc.Language, loc.Country = language, country
        return loc

    def format_key(self, book, code, locale=None):
        """The key of number format `code` in the book, read as the locale
        (New Zealand English) reads it; None when Calc refuses the code."""
        locale = locale or self.locale()
        formats = book.NumberFormats
        key = formats.queryKey(code, locale, False)
        if key == -1:
            try:
                key = formats.addNew(code, locale)
            except Exception:
                return None
        return key

    def format_colour(self, book, key, value):
        """The colour format `key` paints the number in, None for the cell's own."""
        f = self.smgr.createInstanceWithContext("com.sun.star.util.NumberFormatter", self.ctx)
        f.attachNumberFormatsSupplier(book)
        c = f.queryColorForNumber(key, value, -1)
        return None if c == -1 else c & 0xFFFFFF

    def address(self, sheet, col, row):
        a = self.uno.createUnoStruct("com.sun.star.table.CellAddress")
        a.Sheet, a.Column, a.Row = sheet, col, row
        return a

    def close(self, wait=60):
        try:
            self.desktop.terminate()
        except Exception:
            pass
        try:
            self.proc.wait(timeout=wait)
        except Exception:
            self.proc.kill()
        shutil.rmtree(self.scratch, ignore_errors=True)
