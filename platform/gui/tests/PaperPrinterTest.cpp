// A document that fails half-way (drawing it raised) sends nothing to the
// printer: a queue cannot take back what its engine was given, and Qt's
// engines cannot cancel. The user's copies, collation, duplex and colour stay
// for the next print, on paper and into a PDF alike.
#include <gtest/gtest.h>

#include <QImage>
#include <QPrinter>
#include <string>

#include "platform/core/Files.h"
#include "platform/core/tests/support/FolderFiles.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/core/tests/support/Tools.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gui/Printer.h"

namespace {

struct PrinterSettings {
    int copies;
    bool collate;
    QPrinter::DuplexMode duplex;
    QPrinter::ColorMode colour;
};

PrinterSettings SettingsOf(const QPrinter& p)
{
    return {p.copyCount(), p.collateCopies(), p.duplex(), p.colorMode()};
}

void ExpectSettings(const QPrinter& p, const PrinterSettings& want, const char* when)
{
    const PrinterSettings got = SettingsOf(p);
    EXPECT_EQ(got.copies, want.copies) << when;
    EXPECT_EQ(got.collate, want.collate) << when;
    EXPECT_EQ(got.duplex, want.duplex) << when;
    EXPECT_EQ(got.colour, want.colour) << when;
}

} // namespace

TEST(PaperPrinter, AFailedDocumentSendsNothingAndTheSettingsStay)
{
    ASSERT_TRUE(testsupport::Have("pdftotext") && testsupport::Have("pdftoppm")) << "poppler-utils is needed";
    const PrinterSettings users{3, false, QPrinter::DuplexLongSide, QPrinter::GrayScale}; // none the default
    for (const bool paper : {true, false}) {
        SCOPED_TRACE(paper ? "paper printer" : "PDF printer");
        testsupport::TempDir dir;
        const std::string job = dir / "queue.prn";
        const std::string pdf = dir / "map.pdf";
        const std::string received = paper ? job : pdf;
        platform::TQtPrinter printer;
        printer.SetPaperPrinterForTests("Office Laser", job);
        printer.SetPrinterIndex(paper ? 0 : 1);
        if (!paper)
            printer.SetOutputFileName(pdf);
        EXPECT_EQ(printer.OutputFileName(), paper ? "" : pdf);
        QPrinter& device = *printer.Device(); // the user's choices in the print dialog
        device.setCopyCount(users.copies);
        device.setCollateCopies(users.collate);
        device.setDuplex(users.duplex);
        device.setColorMode(users.colour);
        // What the printer took of them (the PDF engine has no duplex).
        const PrinterSettings chosen = SettingsOf(device);
        EXPECT_EQ(chosen.copies, users.copies);

        platform::TBitmap32 tile(64, 64);
        tile.Clear(0xFF000000u); // black: it shows in grey as in colour
        printer.Title = "Brakon Map";
        ASSERT_TRUE(printer.BeginDoc());
        printer.DrawImage({300, 300, 600, 600}, tile, {0, 0, 64, 64});
        printer.DrawText(300, 700, "half page", platform::TFont{});
        printer.AbortDoc();
        EXPECT_FALSE(printer.Printing());
        EXPECT_TRUE(testsupport::FolderFiles(dir.Path()).empty()) << "the failed document reached the printer";
        ExpectSettings(*printer.Device(), chosen, "after the failed print");

        // The next print is whole, with what was drawn at the time it was
        // drawn (the bitmap changes before the document ends).
        ASSERT_TRUE(printer.BeginDoc());
        printer.DrawImage({300, 300, 600, 600}, tile, {0, 0, 64, 64});
        tile.Clear(0xFFFFFFFFu);
        printer.DrawText(300, 700, "whole page", platform::TFont{});
        ASSERT_TRUE(printer.EndDoc());
        ASSERT_TRUE(platform::FileExists(received));
        const std::string text = testsupport::RunTool("pdftotext '" + platform::NativePath(received) + "' -");
        EXPECT_NE(text.find("whole page"), std::string::npos);
        EXPECT_EQ(text.find("half page"), std::string::npos);
        const std::string png = dir / "page";
        testsupport::RunCommand("pdftoppm -r 72 -png -singlefile '" + platform::NativePath(received) + "' '" +
                                platform::NativePath(png) + "'");
        const QImage page(QString::fromStdString(platform::NativePath(png + ".png")));
        ASSERT_FALSE(page.isNull());
        // The tile's middle, 450 device pixels into the printable area, read at 72 dpi.
        const QRectF printable = printer.Device()->pageRect(QPrinter::Point);
        const double points = 450.0 * 72 / printer.Device()->resolution();
        const QRgb c = page.pixel(static_cast<int>(printable.left() + points), static_cast<int>(printable.top() + points));
        EXPECT_LT(qGray(c), 40) << "the tile is not on the page as it was drawn";
        ExpectSettings(*printer.Device(), chosen, "after the next print");
    }
}
