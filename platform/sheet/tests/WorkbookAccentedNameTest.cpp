// A workbook under a name beyond ASCII ("Café data"): saved under the name's
// UTF-8 spelling, and every kind of workbook file opens again under the
// program's name.
#include "platform/sheet/Workbook.h"
#include "platform/core/Files.h"
#include "platform/core/tests/support/NativeNames.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/core/tests/support/Tools.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

using namespace platform::sheet;

// Each row's maker writes one small book, Hut in A1 and 12.5 in B1, into an empty directory. The
// loop then checks the name on disk and imports the file by the name the maker was given, so the
// three kinds share one set of checks.
TEST(WorkbookAccentedName, SavedInUtf8AndEveryKindOpensAgain) {
    struct Row {
        const char* kind;
        const char* ext;
        std::function<bool(const std::string&)> make;
    };
    const Row rows[] = {
        {"xlsx of ours", ".xlsx",
         [](const std::string& f) {
             Workbook b;
             b.SetCellText(0, 0, 0, "Hut");
             b.SetCellText(0, 1, 0, "12.5");
             std::string error;
             // EXPECT rather than ASSERT, as gtest's ASSERT macros return void and this lambda
             // returns bool; the caller's ASSERT_TRUE ends the test on false.
             const bool ok = ExportWorkbookXlsx(b, f, error);
             EXPECT_TRUE(ok) << error;
             return ok;
         }},
        {"csv", ".csv",
         [](const std::string& f) {
             testsupport::WriteFile(f, "Hut,12.5\n");
             return true;
         }},
        // A legacy workbook goes to a reader of its own, by the file's name.
        {"xls of xlwt", ".xls",
         [](const std::string& f) {
             int rc = 0;
             // The shell and Python get the path as raw bytes, so it goes through NativePath
             // first; 2>&1 puts Python's errors into the failure message.
             const std::string out = testsupport::RunCommand(
                 "/usr/bin/python3 -c 'import sys, xlwt\nx = xlwt.Workbook()\ns = x.add_sheet(\"S\")\n"
                 "s.write(0, 0, \"Hut\")\ns.write(0, 1, 12.5)\nx.save(sys.argv[1])' '" +
                     platform::NativePath(f) + "' 2>&1",
                 &rc);
             EXPECT_EQ(rc, 0) << "python3-xlwt is needed: " << out;
             return rc == 0;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        testsupport::TempDir dir;
        const std::string file = dir / (testsupport::kAccentedName + row.ext);
        ASSERT_TRUE(row.make(file));
        // Comparing the whole set also fails on a second file left beside the book, which is why
        // each row has its own directory.
        EXPECT_EQ(testsupport::NativeNames(dir.Path()), std::set<std::string>{testsupport::kAccentedNative + row.ext});
        Workbook read;
        std::string error;
        EXPECT_TRUE(ImportWorkbookFile(read, file, error)) << error;
        EXPECT_EQ(read.GetCellText(0, 0, 0), "Hut");
        EXPECT_EQ(read.GetCellText(0, 1, 0), "12.5");
    }
}
