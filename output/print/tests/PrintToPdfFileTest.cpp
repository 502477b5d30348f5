// Printing into a PDF file: the file is written beside the chosen one and
// replaces it only when complete; the user picks the file, is asked before
// one is replaced and is told where the map went; the map window's zoom
// controls stay off the page.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "display/render/B8ControlerRenderData.h"
#include "display/render/tests/support/RenderTestItems.h"
#include "display/view/B8ControlerRenderOverlay.h"
#include "display/view/QMOBaseMapper.h"
#include "foundation/app/QAppServices.h"
#include "foundation/app/QDialogs.h"
#include "foundation/files/tests/support/DiskFull.h"
#include "mapdata/modules/tests/support/ModulesTestLocator.h"
#include "output/print/B8ControlerPrinting.h"
#include "output/print/B8GuiMapPrintFm.h"
#include "output/print/B8ManagerMapPrint.h"
#include "output/print/B8ManagerMapPrintSettings.h"
#include "output/print/B8RenderSurfacePrint.h"
#include "platform/core/Files.h"
#include "platform/core/tests/support/FolderFiles.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/core/tests/support/Tools.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gui/FileDialog.h"
#include "platform/gui/Printer.h"
#include "foundation/files/tests/support/ScratchRegistry.h"

namespace {

// A PDF printer of Qt's writing into the folder's "map.pdf", installed as
// the program's printer while it lives.
struct PdfPrinterInFolder {
    testsupport::TempDir dir;
    const std::string pdf = dir / "map.pdf";
    platform::TQtPrinter printer;
    PdfPrinterInFolder()
    {
        printer.SetPrinterIndex(static_cast<int>(printer.Printers().size()) - 1);
        printer.SetOutputFileName(pdf);
        printer.SetResolution(150);
        printer.SetMargins(10, 10, 10, 10);
        platform::SetPrinter(&printer);
    }
    ~PdfPrinterInFolder() { platform::SetPrinter(nullptr); }
};

// A picture of noise: its JPEG in the PDF is far larger than a few pages of disk.
void PaintNoise(platform::TBitmap32& b)
{
    b.SetSize(512, 512);
    uint32_t r = 12345;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            r = r * 1103515245u + 12345u;
            b.SetPixel(x, y, 0xFF000000u | (r >> 8));
        }
}

} // namespace

TEST(PrintToPdfFile, TheFileBeforeStaysUntilThePrintIsComplete)
{
    PdfPrinterInFolder p;
    testsupport::WriteFile(p.pdf, "the last print");
    testsupport::PlaceUsersOwnFilesBeside(p.pdf);
    const auto before = testsupport::FolderFiles(p.dir.Path());
    platform::TBitmap32 picture;
    PaintNoise(picture);
    EXPECT_EQ(p.printer.OutputFileName(), p.pdf);

    // A print that fails (the disk fills up) leaves every file as it was.
    {
        ASSERT_TRUE(p.printer.BeginDoc());
        p.printer.DrawImage({0, 0, 1024, 1024}, picture, {0, 0, 512, 512});
        EXPECT_EQ(testsupport::FolderFiles(p.dir.Path()).at("map.pdf"), "the last print"); // while printing
        testsupport::DiskFull full(4096);
        EXPECT_FALSE(p.printer.EndDoc());
    }
    EXPECT_EQ(testsupport::FolderFiles(p.dir.Path()), before);

    // A print that succeeds replaces the file, and only it.
    ASSERT_TRUE(p.printer.BeginDoc());
    p.printer.DrawImage({0, 0, 1024, 1024}, picture, {0, 0, 512, 512});
    ASSERT_TRUE(p.printer.EndDoc());
    auto after = testsupport::FolderFiles(p.dir.Path());
    EXPECT_EQ(after.at("map.pdf").substr(0, 5), "%PDF-");
    after.erase("map.pdf");
    auto others = before;
    others.erase("map.pdf");
    EXPECT_EQ(after, others);
    const std::string info = testsupport::RunCommand("pdfinfo '" + p.pdf + "' 2>&1");
    const size_t pages = info.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << info;
    EXPECT_EQ(std::atoi(info.c_str() + pages + 6), 1) << info;
}

namespace {

// The print command over a small live queue, with the Qt PDF printer, the
// file dialog and the message boxes answered by the test.
class PrintCommandToPdf : public ::testing::Test {
protected:
    struct Dialogs : TQDialogService {
        PrintCommandToPdf* test;
        explicit Dialogs(PrintCommandToPdf* t) : test(t) {}
        TQMsgResult MessageBox(const std::string& text, TQMsgKind kind, TQMsgButtons buttons) override
        {
            test->asked.push_back({text, kind});
            return buttons == TQMsgButtons::OK ? TQMsgResult::OK : test->answer;
        }
        bool ExecuteColorDialog(TQColorDialogState&) override { return false; }
        bool ExecuteOpenDialog(TQOpenDialogState&) override { return false; }
    };
    void SetUp() override
    {
        kept = AppForms();
        TQAppForms forms = kept;
        forms.DialogService = [this] { return std::make_unique<Dialogs>(this); };
        InstallAppForms(forms);
        platform::SetFileDialogAnswer([this](platform::FileDialogSpec& spec) -> std::optional<bool> {
            proposed.push_back(spec.FileName);
            if (chosen.empty())
                return false;
            spec.FileName = chosen;
            return true;
        });
        live.AddElement(live.Queue.get(), "Roads");
        savedQueue = TB8ControlerRenderData::Instance()->RenderQueue;
        TB8ControlerRenderData::Instance()->RenderQueue = live.Queue.get();
        map.SetSize(400, 300);
        map.SetViewRect({0, 30000, 40000, 0}, false, false);
        TB8ControlerPrinting* controler = TB8ControlerPrinting::Instance();
        controler->MainMap = [this] { return &map; };
        controler->RunDialog = [](TB8MapPrintForm&) { return 1; };
    }
    void TearDown() override
    {
        TB8ControlerPrinting::ReleaseInstance();
        TB8ControlerRenderData::Instance()->RenderQueue = savedQueue;
        platform::SetFileDialogAnswer(nullptr);
        InstallAppForms(kept);
    }
    PdfPrinterInFolder p;
    TestQueue live;
    TQCRenderQueueBase* savedQueue = nullptr;
    TQMOBaseMapper map;
    TQAppForms kept;
    std::string chosen;
    std::vector<std::string> proposed;
    std::vector<std::pair<std::string, TQMsgKind>> asked;
    TQMsgResult answer = TQMsgResult::No;
};

} // namespace

TEST_F(PrintCommandToPdf, AFileThereIsReplacedOnlyWhenTheUserSaysYes)
{
    ASSERT_TRUE(testsupport::Have("pdftotext")) << "poppler-utils is needed: scripts/install-deps.sh installs it";
    const std::string old = "%PDF-1.4 the user's last print";
    testsupport::WriteFile(p.pdf, old);
    const std::string question = p.pdf + " already exists.\nDo you want to replace it?";

    // Cancelled in the file dialog: no question, nothing printed.
    TB8ControlerPrinting::Instance()->ExecutePrint();
    EXPECT_EQ(proposed, std::vector<std::string>{p.pdf}); // the name shown to the user
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(testsupport::ReadFile(p.pdf), old);

    // The same file chosen, and No: its bytes stay.
    chosen = p.pdf;
    TB8ControlerPrinting::Instance()->ExecutePrint();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, question);
    EXPECT_EQ(asked[0].second, TQMsgKind::Confirmation);
    EXPECT_EQ(testsupport::FolderFiles(p.dir.Path()), (std::map<std::string, std::string>{{"map.pdf", old}}));

    // Yes: the map is printed there, and the user is told so.
    answer = TQMsgResult::Yes;
    asked.clear();
    TB8ControlerPrinting::Instance()->ExecutePrint();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].first, question);
    EXPECT_EQ(asked[1].first, "The map was printed to " + p.pdf + ".");
    EXPECT_EQ(asked[1].second, TQMsgKind::Information);
    EXPECT_EQ(testsupport::ReadFile(p.pdf).substr(0, 5), "%PDF-");
    EXPECT_NE(testsupport::ReadFile(p.pdf), old);

    // A new name: printed there without a question; the next print proposes it.
    chosen = p.dir / "other.pdf";
    asked.clear();
    TB8ControlerPrinting::Instance()->ExecutePrint();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, "The map was printed to " + chosen + ".");
    EXPECT_EQ(testsupport::RunCommand("pdfinfo '" + chosen + "' >/dev/null 2>&1 && echo ok"), "ok\n");
    EXPECT_EQ(p.printer.OutputFileName(), chosen);
    chosen.clear();
    TB8ControlerPrinting::Instance()->ExecutePrint();
    EXPECT_EQ(proposed.back(), p.dir / "other.pdf");
}

// A print into a file that cannot be written is an error that names the
// file and the reason; nothing says the map was printed.
TEST_F(PrintCommandToPdf, AFileThatCannotBeWrittenIsNamedWithTheReason)
{
    struct Case {
        std::string file;
        std::string reason;
    };
    std::vector<Case> cases = {{p.dir / "gone/map.pdf", "the folder does not exist."}};
    // A folder without write access stops everyone but the superuser.
    if (::geteuid() != 0) {
        platform::ForceDirectories(p.dir / "locked");
        ::chmod((p.dir / "locked").c_str(), 0555);
        cases.push_back({p.dir / "locked/map.pdf", "the folder cannot be written (Permission denied)."});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        chosen = c.file;
        asked.clear();
        TB8ControlerPrinting::Instance()->ExecutePrint();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].first, "Unable to print to the file " + c.file + ": " + c.reason);
        EXPECT_EQ(asked[0].second, TQMsgKind::Error);
        EXPECT_FALSE(platform::FileExists(c.file));
    }
    ::chmod((p.dir / "locked").c_str(), 0755);
}

// The zoom controls shown on the map window are not printed, whatever else
// the overlay paints: the map's corner on the page is the map's own colour,
// where the same overlay on screen puts the buttons.
TEST(PrintToPdfFile, TheZoomControlsStayOffThePage)
{
    ASSERT_TRUE(testsupport::Have("pdftoppm")) << "poppler-utils is needed: scripts/install-deps.sh installs it";
    PdfPrinterInFolder p;
    testsupport::ModulesTestLocator::Install(p.dir / "user/", std::string(BRAKON_SOURCE_DIR) + "/data/");
    struct Forget {
        ~Forget()
        {
            TB8ControlerRenderOverlay::ReleaseInstance();
            delete TQControlerIO::AccessInstance(0);
            TQControlerIO::AccessInstance(2);
        }
    } forget;
    TB8ControlerRenderOverlay* overlay = TB8ControlerRenderOverlay::Instance();
    overlay->SetShowScaleBar(false);
    overlay->SetShowZoomBar(true);
    ASSERT_TRUE(overlay->GetShowZoomBar()) << "the zoom pictures under data/ did not load";
    const TRect in = overlay->GetZoomInRect(), track = overlay->GetSliderRect(), out = overlay->GetZoomOutRect();

    p.printer.SetResolution(300); // Normal quality renders at the printer's pixels
    constexpr TColor kSea = 0x00C08040; // the queue's background, BGR
    TestQueue queue;
    queue.Queue->SetBackgroundColor(kSea);
    // The page reads and keeps its options in a registry of the test's own.
    testsupport::ScratchRegistry scratchRegistry;
    TB8ManagerMapPrint manager;
    manager.KeepLastBitmap = true;
    TB8ManagerMapPrintSettings& page = manager.Settings();
    ASSERT_TRUE(manager.PreparePrint({0, 150000, 240000, 0}));
    page.SetMapTitle("");
    page.SetPrintBorder(false);
    page.FindRow("Print Map North Symbol")->MouseUp(8, 7, {0, 0, 100, 15}, nullptr);
    TB8RenderSurfacePrint surface; // the overlay controller paints its overlays
    surface.ScaleRatio = 0.01;
    surface.CloneRenderQueue(queue.Queue.get());
    TQMOMapTransform transform;
    ASSERT_TRUE(manager.PrintMap(nullptr, 1, true, "Brakon Map", &transform, &surface));
    const platform::TBitmap32* printed = manager.LastBitmap();
    ASSERT_NE(printed, nullptr);
    const uint32_t sea = platform::Color32(platform::ColorToRGB(kSea)) | 0xFF000000u;
    int notSea = 0;
    for (const TRect& r : {in, track, out})
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x)
                notSea += (printed->Pixel(x, y) | 0xFF000000u) != sea;
    EXPECT_EQ(notSea, 0);
    // The page itself, at the printer's resolution: the map's corner as
    // poppler draws it is the sea.
    const std::string png = p.dir / "page";
    testsupport::RunCommand("pdftoppm -r 300 -png -singlefile '" + p.pdf + "' '" + png + "'");
    QImage image(QString::fromStdString(png + ".png"));
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(manager.LastJob().RenderScale, 1.0);
    const TRect map = manager.LastJob().PageMapRect;
    int differ = 0;
    for (int y = in.Top; y < out.Bottom; y += 2)
        for (int x = in.Left; x < in.Right; x += 2) {
            const QRgb got = image.pixel(map.Left + page.OffsetX + x, map.Top + page.OffsetY + y);
            differ += std::abs(qRed(got) - int((sea >> 16) & 0xFF)) > 24 || std::abs(qBlue(got) - int(sea & 0xFF)) > 24;
        }
    EXPECT_EQ(differ, 0);
    // The same overlay on screen draws the buttons there.
    platform::TBitmap32 screen(400, 300);
    screen.Clear(sea);
    TQMOPaintStruc ps;
    InitMapObjectPaintStruct(ps, &screen.Canvas(), {0, 0, 400, 300}, {0, 30000, 40000, 0}, 0.01, true, &screen);
    int32_t count = 0;
    overlay->Paint(ps, nullptr, true, count);
    EXPECT_NE(screen.Pixel(16, 16) | 0xFF000000u, sea);
}

namespace {

// The Qt PDF printer, but its page gives way after the first image: as when
// drawing runs out of memory half-way down the page.
class PageGivesWayPrinter : public platform::TPrinter {
public:
    explicit PageGivesWayPrinter(platform::TQtPrinter& inner) : inner_(inner) { platform::SetPrinter(this); }
    ~PageGivesWayPrinter() override { platform::SetPrinter(nullptr); }
    int Images = 0;
    std::vector<std::string> Printers() override { return inner_.Printers(); }
    int PrinterIndex() const override { return inner_.PrinterIndex(); }
    void SetPrinterIndex(int index) override { inner_.SetPrinterIndex(index); }
    bool Landscape() const override { return inner_.Landscape(); }
    void SetLandscape(bool value) override { inner_.SetLandscape(value); }
    platform::TPrinterCaps Caps() override { return inner_.Caps(); }
    bool BeginDoc() override
    {
        inner_.Title = Title;
        return inner_.BeginDoc();
    }
    bool EndDoc() override { return inner_.EndDoc(); }
    void AbortDoc() override { inner_.AbortDoc(); }
    bool Printing() const override { return inner_.Printing(); }
    void DrawImage(const TRect& dest, const platform::TBitmap32& image, const TRect& source) override
    {
        if (++Images > 1)
            throw std::bad_alloc();
        inner_.DrawImage(dest, image, source);
    }
    void DrawText(int x, int y, const std::string& text, const platform::TFont& font) override
    {
        inner_.DrawText(x, y, text, font);
    }
    TPoint TextExtent(const std::string& text, const platform::TFont& font) override
    {
        return inner_.TextExtent(text, font);
    }
    bool SetupDialog() override { return false; }
    std::string OutputFileName() const override { return inner_.OutputFileName(); }

private:
    platform::TQtPrinter& inner_;
};

} // namespace

// A print that raises between the start of the document and its end leaves
// the PDF of the print before it byte for byte, and no other file: the half
// page is dropped, not written over the user's file.
TEST(PrintToPdfFile, APrintThatRaisesMidPageKeepsTheFileBefore)
{
    PdfPrinterInFolder p;
    const std::string old = "%PDF-1.4 the user's last print\n%%EOF\n";
    testsupport::WriteFile(p.pdf, old);
    testsupport::PlaceUsersOwnFilesBeside(p.pdf);
    const auto before = testsupport::FolderFiles(p.dir.Path());
    PageGivesWayPrinter printer(p.printer);

    TestQueue queue;
    queue.AddElement(queue.Queue.get(), "Roads");
    // The page reads and keeps its options in a registry of the test's own.
    testsupport::ScratchRegistry scratchRegistry;
    TB8ManagerMapPrint manager;
    TB8ManagerMapPrintSettings& page = manager.Settings();
    ASSERT_TRUE(manager.PreparePrint({0, 150000, 240000, 0}));
    page.SetMapTitle("");
    TB8RenderSurfacePrint surface;
    surface.ScaleRatio = 0.01;
    surface.CloneRenderQueue(queue.Queue.get());
    TQMOMapTransform transform;
    EXPECT_THROW(manager.PrintMap(nullptr, 1, false, "Brakon Map", &transform, &surface), std::bad_alloc);
    EXPECT_GT(printer.Images, 1);
    EXPECT_FALSE(p.printer.Printing());
    EXPECT_EQ(testsupport::FolderFiles(p.dir.Path()), before);

    // The printer is whole after it: the next print replaces the file.
    platform::SetPrinter(&p.printer);
    ASSERT_TRUE(manager.PrintMap(nullptr, 1, false, "Brakon Map", &transform, &surface));
    EXPECT_EQ(testsupport::ReadFile(p.pdf).substr(0, 5), "%PDF-");
    EXPECT_NE(testsupport::ReadFile(p.pdf), old);
    EXPECT_EQ(testsupport::FolderFiles(p.dir.Path()).size(), before.size());
}
