// Saving a workbook goes through a temporary file of its own beside the
// target: the user's files there stay byte for byte, nothing is left behind.
#include "platform/sheet/Workbook.h"
#include "platform/core/tests/support/FolderFiles.h"
#include "platform/core/tests/support/TempDir.h"

#include <gtest/gtest.h>

TEST(WorkbookSave, TouchesNoOtherFileBesideTheWorkbook) {
    using namespace platform::sheet;
    testsupport::TempDir dir;
    const std::string file = dir / "book.xlsx";
    testsupport::PlaceUsersOwnFilesBeside(file);
    auto expected = testsupport::FolderFiles(dir.Path());
    for (const char* text : {"first", "second"}) {
        Workbook b;
        b.SetCellText(0, 0, 0, text);
        std::string error;
        ASSERT_TRUE(ExportWorkbookXlsx(b, file, error)) << error;
        Workbook read;
        ASSERT_TRUE(ImportWorkbookFile(read, file, error)) << error;
        EXPECT_EQ(read.GetCellText(0, 0, 0), text);
        expected["book.xlsx"] = testsupport::ReadFile(file);
        EXPECT_EQ(testsupport::FolderFiles(dir.Path()), expected) << text;
    }
    // A folder that is not there: refused, with the reason.
    Workbook b;
    std::string error;
    EXPECT_FALSE(ExportWorkbookXlsx(b, dir / "missing/book.xlsx", error));
    EXPECT_NE(error.find("cannot create the file"), std::string::npos) << error;
}
