// Printing into a PDF file named beyond ASCII ("Café data.pdf"): the file is
// made under the name's UTF-8 spelling and holds the printed text.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/core/Files.h"
#include "platform/core/tests/support/NativeNames.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/core/tests/support/Tools.h"
#include "platform/gfx/Canvas.h"
#include "platform/gui/Printer.h"

TEST(PdfPrinterAccentedName, ThePdfIsNamedInUtf8AndReadsAgain) {
    ASSERT_TRUE(testsupport::Have("pdftotext")) << "pdftotext (poppler-utils) is needed to read the PDF";
    testsupport::TempDir dir;
    const std::string pdf = dir / (testsupport::kAccentedName + ".pdf");
    platform::TQtPrinter printer;
    // The PDF printer is the last entry of the list, behind whatever paper printers the machine
    // has.
    printer.SetPrinterIndex(static_cast<int>(printer.Printers().size()) - 1);
    printer.SetOutputFileName(pdf);
    EXPECT_EQ(printer.OutputFileName(), pdf);
    // The second round prints to the same name and must replace the file, not add another beside
    // it.
    for (const char* text : {"first print", "second print"}) {
        ASSERT_TRUE(printer.BeginDoc());
        printer.DrawText(100, 100, text, platform::TFont{});
        ASSERT_TRUE(printer.EndDoc());
        // Comparing the whole set also catches a leftover file or a second spelling of the name.
        EXPECT_EQ(testsupport::NativeNames(dir.Path()), std::set<std::string>{testsupport::kAccentedNative + ".pdf"});
        EXPECT_TRUE(platform::FileExists(pdf));
        // The quotes keep the shell from splitting the path at the space in the name.
        EXPECT_NE(testsupport::RunTool("pdftotext '" + platform::NativePath(pdf) + "' -").find(text), std::string::npos)
            << text;
    }
}
