// The parcel layer in a map window over the demo map of New Zealand: a
// street block of lots near Wellington read through the modules catalogue's
// own large-parcel layer (inside its layer folder, as installed), the cadastral
// files in the data folder's "DCDB" folder and the title tables in its
// "Qdb" folder, as the program finds them through its file locator. The
// lots are tinted, labelled inside their outlines and carry buttons; a
// click on a button opens the property report of that lot. The grabs are
// written to $BRAKON_SCREENSHOT_DIR when set (run the test with
// QT_QPA_PLATFORM=xcb on a display to see the window itself).
#include <QApplication>
#include <QImage>
#include <QTextBrowser>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "display/render/B8RenderQueue.h"
#include "display/render/QRenderElements.h"
#include "display/view/B8GuiMapper.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/base/QMapEnums.h"
#include "mapdata/coords/B8ControlerUnits.h"
#include "mapdata/modules/B8Modules.h"
#include "mapdata/modules/DMOLayerProxy.h"
#include "places/cadastral/B8ControlerEncumbranceData.h"
#include "places/cadastral/B8DcdbLegal.h"
#include "places/cadastral/B8DcdbPainter.h"
#include "places/cadastral/B8RenderElementDCDB.h"
#include "places/cadastral/tests/support/DcdbFiles.h"
#include "places/cadastral/tests/support/ParcelModule.h"
#include "places/property/B8ControlerPropertyReport.h"
#include "places/property/B8GuiPropertyReportFm.h"
#include "places/property/tests/support/PropertyTables.h"
#include "platform/core/Files.h"
#include "platform/core/Locale.h"
#include "platform/gfx/Bitmap32.h"
#include "shell/B8DemoMap.h"
#include "shell/gui/B8ManagerSelect.h"
#include "shell/settings/B8ControlerSettings.h"

using namespace dcdbtest;

namespace {

// The block's south-west corner in NZTM decimetres (the hills west of
// Wellington, away from the towns' names) and its lots of 30 x 40 m in two rows of three, 2 m apart.
constexpr int32_t kX = 17444000, kY = 54265000;
constexpr int32_t kLotW = 300, kLotH = 400, kGap = 20;

std::vector<ParcelShape> StreetBlock()
{
    std::vector<ParcelShape> lots;
    int32_t id = 100;
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col) {
            const int32_t left = kX + col * (kLotW + kGap), bottom = kY + row * (kLotH + kGap);
            lots.push_back(Box(id++, left, bottom, left + kLotW, bottom + kLotH));
        }
    return lots;
}

Appellation DemoMapLotOf(int32_t id)
{
    Appellation a;
    a.Parcel = id;
    a.ParcelType = 13;
    a.Other1 = 202;
    a.Texts = {std::to_string(id), "", "DP 1234", std::to_string(id - 99), "", "", ""};
    return a;
}

QRgb Rgb(TColor c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF) & 0xFFFFFF; }

void SaveGrab(const QImage& image, const std::string& name)
{
    if (const char* dir = std::getenv("BRAKON_SCREENSHOT_DIR"))
        image.save(QString::fromStdString(std::string(dir) + "/" + name));
}

} // namespace

TEST(ParcelLayerOverDemoMap, LotsAreTintedLabelledAndTheirButtonsOpenTheReport)
{
    platform::SetDateSeparator('/');
    platform::SetDecimalSeparator('.');
    testsupport::TempDir data;
    // The installed demo containers, and the lots as the first sheet of the
    // property module's large parcels in the North Island's dynamic container.
    platform::ForceDirectories(data / "CME");
    std::filesystem::create_symlink(std::string(BRAKON_SOURCE_DIR) + "/data/CME/TMBNDemo.cme", data / "CME/TMBNDemo.cme");
    const std::vector<ParcelShape> lots = StreetBlock();
    const TRect bounds{kX, kY + 2 * kLotH + kGap, kX + 3 * kLotW + 2 * kGap, kY};
    auto root = testsupport::SingleBlockDataSet(bounds, ParcelBlock(lots, 0));
    testsupport::WriteContainerFile(data / "CME/TMBNNIDyn.cme",
                       {{"TMNI_ParcelsL1.dmx", BuildDataSetMember(root.get(), TDMOCellTableForm::Chin)}});
    // The cadastral files: appellations of every lot, titles and owners of
    // two, encumbrance categories of four.
    platform::ForceDirectories(data / "DCDB");
    std::vector<Appellation> apps;
    for (const ParcelShape& p : lots) apps.push_back(DemoMapLotOf(p.Id));
    ASSERT_TRUE(WriteAppellation(data / "DCDB/", BuildAppellation(apps)));
    LegalFile legal;
    legal.Entries = {{100, dcdbtest::Block({{2, "NA1/1"}, {5, "J Smith"}, {5, "A & B Holdings Ltd"}})},
                     {101, dcdbtest::Block({{2, "WN12A/345"}, {5, "K Tamihana"}})}};
    ASSERT_TRUE(WriteBytes(data / "DCDB/TMDcdbLegal.dat", BuildLegal(legal)));
    EncumbranceFile enc;
    enc.Parcels = {{100, 3}, {101, 19}, {103, 20}, {105, 25}};
    ASSERT_TRUE(WriteBytes(data / "DCDB/TMDcdbTitle.enc", BuildEncumbrance(enc)));
    platform::ForceDirectories(data / "Qdb");
    proptest::WritePropertyTables(data / "Qdb/", proptest::PropertyTables());

    TB8DemoMap map(data.Path(), mpNZTM);
    ASSERT_TRUE(map.IsInstalled());
    auto* folder = static_cast<TQC*>(map.GetQueue()->AddChildByClassIndex(0));
    auto* element = dynamic_cast<TB8RenderElementDCDB*>(folder->AddChildByClassIndex(11));
    ASSERT_NE(element, nullptr);
    TB8ControlerSettings* settings = TB8ControlerSettings::Instance();
    settings->ShowEncumbranceOverlay = true;
    settings->EncumbranceAlpha = 96;
    settings->LargePropertyButtons = true;
    TB8ControlerEncumbranceData::ReleaseInstance();

    QWidget window;
    window.setWindowTitle("Parcel Information Layer");
    TB8Mapper view(&window);
    window.resize(1024, 768);
    view.Widget()->resize(1024, 768);
    view.SetSize(1024, 768);
    map.AttachView(view, false);
    // The block with a margin: about 0.8 pixels per decimetre.
    view.SetViewRect({kX - 100, kY + 2 * kLotH + kGap + 100, kX + 3 * kLotW + 2 * kGap + 100, kY - 100}, true, false);
    window.show();
    QApplication::processEvents();
    const QImage shot = view.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    SaveGrab(shot, "parcels_over_demo_map.png");
    ASSERT_EQ(shot.width(), 1024);

    // Every lot was collected and carries a button inside its own outline.
    TB8DcdbPainter* painter = element->GetPainter();
    ASSERT_NE(painter, nullptr);
    ASSERT_EQ(painter->Count(), 6);
    TQMOPaintStruc& ps = *view.GetPaintStruc();
    for (int i = 0; i < painter->Count(); ++i) {
        const auto& parcel = painter->Parcel(i);
        const TPoint tl = WorldToPixel({parcel.Bounds.Left, parcel.Bounds.Top}, ps.PixelRect, ps.WorldRect, ps.Scale);
        const TPoint br = WorldToPixel({parcel.Bounds.Right, parcel.Bounds.Bottom}, ps.PixelRect, ps.WorldRect, ps.Scale);
        const TRect b = parcel.Button;
        ASSERT_NE(b.Left, -1) << parcel.Id;
        EXPECT_EQ(b.Right - b.Left, 16);
        EXPECT_TRUE(b.Left > tl.X && b.Right < br.X && b.Top > tl.Y && b.Bottom < br.Y) << parcel.Id;
        // The lot's inside, away from the text: its tint over the land, or
        // the land itself without a category.
        const int category = parcel.Id == 100 ? 3 : parcel.Id == 101 ? 19 : parcel.Id == 103 || parcel.Id == 105 ? 20 : -1;
        const QRgb at = shot.pixel(tl.X + 6, br.Y - 6);
        if (category < 0) {
            EXPECT_EQ(at & 0xFFFFFF, Rgb(TB8DemoColors::Land)) << parcel.Id;
        } else {
            const TColor c = settings->EncumbranceColor(category), land = TB8DemoColors::Land;
            for (int shift : {0, 8, 16}) {
                const int want = (int((c >> shift) & 0xFF) * 96 + int((land >> shift) & 0xFF) * 159 + 127) / 255;
                const int got = shift == 0 ? qRed(at) : shift == 8 ? qGreen(at) : qBlue(at);
                EXPECT_NEAR(got, want, 2) << parcel.Id << " channel " << shift;
            }
        }
    }
    // Lot 100's label reads its appellation, title, owners and area.
    bool found = false;
    for (int i = 0; i < TB8DcdbPainter::kCacheSlots; ++i)
        if (painter->Slot(i).Id == 100) {
            found = true;
            std::vector<std::string> lines;
            for (const auto& l : painter->Slot(i).Lines) lines.push_back(l.Text);
            ASSERT_GE(lines.size(), 5u);
            EXPECT_EQ(lines[0], "LINZ Parcel ID 100");
            EXPECT_NE(std::find(lines.begin(), lines.end(), "NA1/1"), lines.end());
            EXPECT_NE(std::find(lines.begin(), lines.end(), "J Smith"), lines.end());
            EXPECT_EQ(lines.back(), TB8ControlerUnits::Instance()->FormatArea(30.0 * 40.0)) << "the area line last";
        }
    EXPECT_TRUE(found);

    // A click on lot 100's button opens its property report.
    TB8ControlerPropertyReport* report = TB8ControlerPropertyReport::Instance();
    std::vector<std::string> shown;
    report->ShowModal = [&](TB8GuiPropertyReportForm& form) {
        shown.push_back(form.Target());
        form.show(); // showing builds the report
        QApplication::processEvents();
        shown.push_back(form.HTMLViewer->toPlainText().contains("Title - NA1/1") ? "report" : "no report");
        SaveGrab(form.grab().toImage(), "parcel_property_report.png");
        form.hide();
    };
    report->Install();
    TB8ManagerSelect select;
    TRect button{-1, -1, -1, -1};
    for (int i = 0; i < painter->Count(); ++i)
        if (painter->Parcel(i).Id == 100) button = painter->Parcel(i).Button;
    TQCBaseRenderElement* drawn[] = {element};
    EXPECT_TRUE(select.HandleClick(nullptr, nullptr, 0, 0, (button.Left + button.Right) / 2,
                                   (button.Top + button.Bottom) / 2, 0, drawn, 1, 0));
    report->Remove();
    TB8ControlerPropertyReport::ReleaseInstance();
    EXPECT_EQ(shown, (std::vector<std::string>{"100", "report"}));

    map.DetachView(view);
    TB8ControlerEncumbranceData::ReleaseInstance();
}
