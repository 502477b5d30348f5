/*
 * Checks the painter that tints, labels and marks parcels, by drawing them into a 400 x 400 bitmap
 * and reading back pixels, cached label lines and recorded hit rectangles. ParcelRig writes the
 * data files, installs a vector module with the parcels and creates the element; its Draw then
 * prepares the element and renders one pass. A full pass may read files, fills the label cache and
 * places buttons, while a quick pass reads no data file and uses labels already cached. Settings,
 * file locator and encumbrance data are shared by the whole process, so each rig sets them up
 * anew.
 */
#include "places/cadastral/B8DcdbPainter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "display/render/B8ControlerRenderData.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/objects/QItemStream.h"
#include "mapdata/coords/B8ControlerUnits.h"
#include "mapdata/modules/B8ModuleCatalogue.h"
#include "mapdata/modules/B8Modules.h"
#include "mapdata/modules/DMOLayerProxy.h"
#include "mapdata/objects/CMapTypes.h"
#include "places/cadastral/B8ControlerEncumbranceData.h"
#include "places/cadastral/B8DcdbLegal.h"
#include "places/cadastral/B8RenderElementDCDB.h"
#include "places/cadastral/tests/support/DcdbFiles.h"
#include "places/cadastral/tests/support/ParcelModule.h"
#include "display/painters/tests/support/GdalSql.h"
#include "foundation/base/QUnits.h"
#include "platform/gfx/Bitmap32.h"
#include "shell/dialogs/B8GuiInfoFm.h"
#include "shell/gui/B8ManagerSelect.h"
#include <QDialog>

#include <QPlainTextEdit>
#include "shell/settings/B8ControlerSettings.h"

using namespace dcdbtest;
using testsupport::FixtureLayer;
using testsupport::TempDir;
using testsupport::VectorModuleFixture;

namespace {

// Draw clears the bitmap to this colour, so the tests count a pixel as ink when it differs from
// it.
constexpr platform::TColor32 kWhite = 0xFFFFFFFF;

// A street block of three lots in a 400 x 400 pixel view of 4000 x 4000 dm
// at 0.1 pixels per decimetre: A and B whole, C across the right edge; a
// sliver D under 100 pixels.
std::vector<ParcelShape> Block()
{
    // World y runs up and pixel y runs down: 1001 covers y 1000 to 3000, hence pixel rows 400 -
    // 300 = 100 to 400 - 100 = 300, and columns 100 to 250. 1003 stays last because cutLast acts
    // on the block's last object.
    return {Box(1001, 1000, 1000, 2500, 3000), Box(1002, 2600, 1000, 3900, 3000), Box(1004, 100, 3200, 800, 3400),
            Box(1003, 3000, 3100, 6000, 3900)};
}

// Type and Other2 keep the defaults of Appellation, and the expected "General" and "Block II" rest
// on them. Text 4 is empty, so just one block line appears.
Appellation LotOf(int32_t id)
{
    Appellation a;
    a.Parcel = id;
    a.ParcelType = 13;
    a.Other1 = 202;
    a.Texts = {std::to_string(id), "", "DP 5000", "7", "", "II", ""};
    return a;
}

// Holds all that one drawing needs. Element is a plain pointer to a child of a folder made through
// F; the rig does not delete it.
struct ParcelRig {
    VectorModuleFixture F;
    TempDir Dcdb;
    TB8RenderElementDCDB* Element = nullptr;
    platform::TBitmap32 Bitmap;
    TQMOPaintStruc PS;

    // Origin: where the view's bottom left corner lies in the native grid;
    // the parcels are moved there with it.
    TPoint Origin;

    // parcels comes by value because its rings are moved by origin in place. With cells set, the
    // parcels go into a grid of two cells and cutLast has no effect; otherwise they form a single
    // block.
    explicit ParcelRig(bool cells = false, int cutLast = 0, TPoint origin = {0, 0},
                       std::vector<ParcelShape> parcels = Block())
        : Origin(origin)
    {
        // The folder is set before the locator is created, and the instance left from earlier is
        // deleted so that the factory can supply a new one. Releasing the encumbrance data
        // likewise keeps an earlier rig's categories out of this one.
        TDcdbFolderLocator::Folder() = Dcdb.Path();
        delete TQControlerIO::AccessInstance(0);
        TQControlerIO::AccessInstance(1, [] { return static_cast<TQControlerIO*>(new TDcdbFolderLocator()); });
        TB8ControlerEncumbranceData::ReleaseInstance();
        WriteAppellation(Dcdb.Path(), BuildAppellation({LotOf(1001), LotOf(1002), LotOf(1003)}));
        LegalFile legal;
        // 1003 is in the appellation files alone: it stands for a parcel without legal lines and
        // without a tint.
        legal.Entries = {{1001, dcdbtest::Block({{2, "CT 123/45"}, {5, "J Smith"}})}, {1002, dcdbtest::Block({{2, "CT 9/1"}})}};
        WriteBytes(Dcdb / "TMDcdbLegal.dat", BuildLegal(legal));
        EncumbranceFile enc;
        enc.Parcels = {{1001, 3}, {1002, 25}};
        WriteBytes(Dcdb / "TMDcdbTitle.enc", BuildEncumbrance(enc));

        std::vector<FixtureLayer> layers(1);
        layers[0].Member = "PARCELS";
        layers[0].UniqueID = TB8RenderElementDCDB::kLargeLayers[0];
        // Top is larger than bottom, since northings grow upwards. The width of 8000 is twice the
        // view's, which leaves room for the part of 1003 beyond the right edge.
        const TRect bounds{origin.X, origin.Y + 4000, origin.X + 8000, origin.Y};
        for (ParcelShape& p : parcels)
            for (TPoint& at : p.Ring) at = {at.X + origin.X, at.Y + origin.Y};
        if (cells) {
            // Two cells side by side; each holds the parcels that start in it.
            layers[0].Root = BuildGridDataSet(bounds, {{1, 2, 100000, 100000}}, 0, [&](int level, const TRect& b) {
                if (level == 0) return TQMOBlock();
                std::vector<ParcelShape> in;
                // The half-open test puts a parcel that starts on the shared edge into the right
                // cell alone, so it is not stored twice.
                for (const ParcelShape& p : parcels)
                    if (p.Ring[0].X >= b.Left && p.Ring[0].X < b.Right) in.push_back(p);
                return ParcelBlock(in, 0);
            });
        } else {
            layers[0].Root = testsupport::SingleBlockDataSet(bounds, ParcelBlock(parcels, 0, cutLast));
        }
        F.Install(layers);
        // The cast is unchecked: class index 11 has to stay the index of this element's class.
        Element = static_cast<TB8RenderElementDCDB*>(F.AddFolder("Parcels")->AddChildByClassIndex(11));
        TB8ControlerSettings* s = TB8ControlerSettings::Instance();
        // Tests change these shared settings and leave them changed; setting them here gives each
        // rig the same start.
        s->ShowEncumbranceOverlay = true;
        s->EncumbranceAlpha = 128;
        s->LargePropertyButtons = true;
    }
    ~ParcelRig()
    {
        TB8ControlerEncumbranceData::ReleaseInstance();
        delete TQControlerIO::AccessInstance(0);
    }
    TB8DcdbPainter& Painter() { return *Element->GetPainter(); }
    bool Draw(bool full = true) { return Draw(full, {Origin.X, Origin.Y + 4000, Origin.X + 4000, Origin.Y}); }
    // world must span 4000 x 4000 dm, because the scale of 0.1 and the 400 pixels are fixed. The
    // kind of pass goes both into PS and to RenderWith, and the element is prepared before it
    // renders.
    bool Draw(bool full, TRect world)
    {
        Bitmap.SetSize(400, 400);
        Bitmap.Clear(kWhite);
        InitMapObjectPaintStruct(PS, &Bitmap.Canvas(), {0, 0, 400, 400}, world, 0.1, false, &Bitmap);
        PS.FullPass = full ? 1 : 0;
        Element->EnsurePrepared(false);
        return Element->RenderWith(PS, full);
    }
    // Searches the slots one by one and gives null for a parcel that is not cached. The pointer
    // leads into the painter's own cache, so look the slot up again after another draw.
    const TB8DcdbPainter::TSlot* SlotOf(int32_t id)
    {
        for (int i = 0; i < TB8DcdbPainter::kCacheSlots; ++i)
            if (Painter().Slot(i).Id == id) return &Painter().Slot(i);
        return nullptr;
    }
    // An empty list can mean that the parcel is not cached as well as that its label has no lines.
    TQStringList LinesOf(int32_t id)
    {
        TQStringList out;
        if (const auto* s = SlotOf(id))
            for (const auto& l : s->Lines) out.push_back(l.Text);
        return out;
    }
};

int Channel(platform::TColor32 c, int shift) { return int((c >> shift) & 0xFF); }

} // namespace

// The block where the two grids put Wellington: NZTM and Web Mercator
// (negative northings, values near the int32 range's tenth), and the origin.
const struct World {
    const char* Name;
    // In decimetres, like the parcels: 17486000 is 1748600 m east.
    TPoint Origin;
} kWorlds[] = {{"origin", {0, 0}}, {"NZTM", {17486000, 54270000}}, {"Web Mercator", {194560000, -50570000}}};

TEST(DcdbPainter, TintsByCategoryAtTheSettingsOpacity)
{
    for (const World& world : kWorlds) {
        ParcelRig rig(false, 0, world.Origin);
        // Labels and edge texts are switched off, so that a sample sees the tint and nothing drawn
        // over it.
        rig.Element->SetPropertyNumber(TB8RenderElementDCDB::piFieldShowFlags, 0);
        rig.Element->SetPropertyBoolean(TB8RenderElementDCDB::piShowVectorInfo, false);
        const TB8ControlerSettings* s = TB8ControlerSettings::Instance();
        for (uint8_t alpha : {uint8_t(0), uint8_t(128), uint8_t(255)}) {
            TB8ControlerSettings::Instance()->EncumbranceAlpha = alpha;
            ASSERT_TRUE(rig.Draw());
            // 1001 has category 3, 1002 category 25 (drawn as 20), 1003 none.
            const struct {
                int X, Y, Category; // -1 untinted
            } samples[] = {{120, 120, 3}, {240, 280, 3}, {270, 120, 20}, {380, 280, 20}, {350, 50, -1}, {50, 50, -1},
                           {50, 350, -1}};
            // The first two samples lie near opposite corners of 1001, the next two near those of
            // 1002. (350, 50) is inside 1003, and the last two are outside the parcels.
            for (const auto& p : samples) {
                const platform::TColor32 got = rig.Bitmap.Pixel(p.X, p.Y);
                platform::TColor32 want = kWhite;
                if (p.Category >= 0) want = platform::Color32(s->EncumbranceColor(p.Category));
                for (int shift : {0, 8, 16}) {
                    const int a = p.Category >= 0 ? alpha : 0;
                    // Blends the category colour over white, with 127 added to round to the
                    // nearest value. A channel of 0 at alpha 128 gives (0 + 255 * 127 + 127) / 255
                    // = 127. Untinted samples use alpha 0 and so stay at 255.
                    const int expected = (Channel(want, shift) * a + 255 * (255 - a) + 127) / 255;
                    EXPECT_NEAR(Channel(got, shift), expected, 2)
                        << world.Name << " " << p.X << "," << p.Y << " alpha " << int(alpha);
                }
            }
        }
        // The element's switch and the settings' "Show Overlay" each stop the tint.
        TB8ControlerSettings::Instance()->EncumbranceAlpha = 255;
        // Each switch is turned off while the other is on and the alpha is full, so either one
        // alone must stop the tint.
        rig.Element->SetPropertyBoolean(TB8RenderElementDCDB::piShowEncumbranceOverlay, false);
        ASSERT_TRUE(rig.Draw());
        EXPECT_EQ(rig.Bitmap.Pixel(120, 120), kWhite) << world.Name;
        rig.Element->SetPropertyBoolean(TB8RenderElementDCDB::piShowEncumbranceOverlay, true);
        TB8ControlerSettings::Instance()->ShowEncumbranceOverlay = false;
        ASSERT_TRUE(rig.Draw());
        EXPECT_EQ(rig.Bitmap.Pixel(120, 120), kWhite) << world.Name;
    }
}

// Well-known text of a ring in metres, as GDAL reads it.
static std::string Wkt(const std::vector<TPoint>& ring, TPoint origin)
{
    std::string s = "POLYGON((";
    for (size_t i = 0; i < ring.size(); ++i) {
        if (i) s += ",";
        // Decimetres to metres, exactly: one decimal.
        auto metres = [](int64_t dm) {
            // The sign is split off because division would lose or repeat it: -5 dm has quotient 0
            // and remainder -5, and must come out as "-0.5".
            const int64_t a = dm < 0 ? -dm : dm;
            return std::string(dm < 0 ? "-" : "") + std::to_string(a / 10) + "." + std::to_string(a % 10);
        };
        // The sum is made in 64 bits. In the Web Mercator world the point (200, 200) becomes
        // "19456020.0 -5056980.0".
        s += metres(int64_t(ring[i].X) + origin.X) + " " + metres(int64_t(ring[i].Y) + origin.Y);
    }
    return s + "))";
}

// The label's area must equal GDAL's area of the same ring once both are formatted, in three grids
// and four units. Posting msgSetAreaUnit has to change the display unit at once and empty the
// cache before the next draw, or labels in the old unit would be shown.
TEST(DcdbPainter, AreaLineIsGdalsAreaInTheCurrentUnitAndAUnitChangeDropsTheCache)
{
    // The area line's parcels: a triangle, a lot with a notch cut into its
    // top, a skewed four-sided lot and one across the view's right edge
    // (its whole area, not the visible piece's).
    const std::vector<ParcelShape> parcels = {
        {2001, {{200, 200}, {1700, 300}, {900, 1900}, {200, 200}}},
        {2002, {{2000, 200}, {3800, 200}, {3800, 1900}, {3100, 1900}, {3100, 1000}, {2700, 1000}, {2700, 1900},
                {2000, 1900}, {2000, 200}}},
        {2003, {{300, 2200}, {1800, 2100}, {1900, 3700}, {200, 3500}, {300, 2200}}},
        {2004, {{2500, 2300}, {5200, 2150}, {5300, 3600}, {2600, 3800}, {2500, 2300}}},
    };
    TB8ControlerUnits* units = TB8ControlerUnits::Instance();
    units->Install();
    // The display unit outlives this test, so it is kept here and put back at the end.
    const uint8_t before = DisplayUnit(msArea);
    for (const World& world : kWorlds) {
        std::vector<std::string> exprs;
        for (const ParcelShape& p : parcels) exprs.push_back("ST_Area(ST_GeomFromText('" + Wkt(p.Ring, world.Origin) + "'))");
        // The triangle 2001, for instance, has half of 150 * 170 - 70 * 10 = 24800, that is 12400
        // square metres, in each of the worlds.
        const std::vector<double> want = testsupport::GdalSqlNumbers(exprs);
        ASSERT_EQ(want.size(), parcels.size());
        ParcelRig rig(false, 0, world.Origin, parcels);
        // Leaves the area as the label's single line, so the whole list can be compared with one
        // formatted number.
        rig.Element->SetPropertyNumber(TB8RenderElementDCDB::piFieldShowFlags, 1024);
        ASSERT_TRUE(rig.Draw());
        EXPECT_EQ(rig.Painter().CachedCount(), 4);
        // m², km², ha, acres: each differs from the one before, the last
        // from the first.
        for (int32_t unit : {2, 3, 0, 1, 2}) {
            TB8ControlerMsg::Instance()->PostInt(nullptr, unit, {msgSetAreaUnit});
            ASSERT_EQ(DisplayUnit(msArea), unit);
            EXPECT_EQ(rig.Painter().CachedCount(), 0) << world.Name << " unit " << unit;
            ASSERT_TRUE(rig.Draw());
            ASSERT_EQ(rig.Painter().Count(), 4);
            for (size_t i = 0; i < parcels.size(); ++i)
                EXPECT_EQ(rig.LinesOf(parcels[i].Id), TQStringList{units->FormatArea(want[i])})
                    << world.Name << " parcel " << parcels[i].Id << " unit " << unit << " GDAL " << want[i];
        }
    }
    TB8ControlerMsg::Instance()->RemoveHandlers(units);
    SetDisplayUnit(msArea, before);
}

TEST(DcdbPainter, ThreeHundredAndFirstParcelOverlappingTheViewIsDrawnButNotCached)
{
    // Three hundred lots over the left half of the view, one over the right.
    std::vector<ParcelShape> parcels;
    // These lots share one box and take up every slot. 9301 is added after them, so it finds none
    // free and is the painter's parcel 300, counted from 0.
    for (int32_t i = 0; i < TB8DcdbPainter::kCacheSlots; ++i) parcels.push_back(Box(3000 + i, 100, 100, 1900, 3900));
    parcels.push_back(Box(9301, 2100, 100, 3900, 3900));
    ParcelRig rig(false, 0, {0, 0}, parcels);
    TB8ControlerSettings::Instance()->ShowEncumbranceOverlay = false;
    rig.Element->SetPropertyNumber(TB8RenderElementDCDB::piFieldShowFlags, 1024);
    rig.Element->SetPropertyBoolean(TB8RenderElementDCDB::piShowVectorInfo, false);
    // The second pass starts with a full cache: 9301 must neither push out another parcel nor
    // disappear from the drawing.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(rig.Draw());
        ASSERT_EQ(rig.Painter().Count(), 301);
        EXPECT_EQ(rig.Painter().CachedCount(), 300) << pass;
        EXPECT_NE(rig.SlotOf(3000), nullptr);
        EXPECT_NE(rig.SlotOf(3299), nullptr);
        EXPECT_EQ(rig.SlotOf(9301), nullptr) << pass;
        // Drawn: its label's ink on the right and its button.
        EXPECT_NE(rig.Painter().Parcel(300).Button.Left, -1) << pass;
        // The right lot covers columns 210 to 390. Counting from 215 to 384 keeps the lots on the
        // left and the lot's own side edges out of the sum.
        int ink = 0;
        for (int y = 0; y < 400; ++y)
            for (int x = 215; x < 385; ++x) ink += rig.Bitmap.Pixel(x, y) != kWhite;
        EXPECT_GT(ink, 20) << pass;
    }
}

TEST(DcdbPainter, LabelLinesByFieldMaskReadOnlyTheFilesTheyNeed)
{
    // Lot 1001 measures 1500 x 2000 dm, that is 150 x 200 m.
    const std::string area = TB8ControlerUnits::Instance()->FormatArea(150.0 * 200.0);
    // Three appellation files for three parcels make 9 opens, the one legal file makes 3, and the
    // area needs none. 1197 is 1024 + 128 + 32 + 8 + 4 + 1, six bits for six lines; it needs both
    // kinds of file, hence 9 + 3 = 12.
    const struct {
        uint32_t Mask;
        TQStringList Lines; // of parcel 1001
        int64_t Opens;      // for the three parcels drawn
    } cases[] = {
        {1197, {"LINZ Parcel ID 1001", " Deposited Plan DP 5000", "Lot 7 ", "CT 123/45", "J Smith", area}, 12},
        {1024, {area}, 0},
        {16, {"Block II "}, 9},
        {32, {"CT 123/45"}, 3},
        {2, {"General"}, 9},
    };
    for (const auto& c : cases) {
        // A new rig for each mask starts with an empty cache, so the opens of all three parcels
        // are counted.
        ParcelRig rig;
        rig.Element->SetPropertyNumber(TB8RenderElementDCDB::piFieldShowFlags, c.Mask);
        const int64_t before = DcdbFileOpenCount();
        ASSERT_TRUE(rig.Draw());
        EXPECT_EQ(rig.Painter().Count(), 3) << "the sliver is skipped";
        EXPECT_EQ(rig.LinesOf(1001), c.Lines) << c.Mask;
        EXPECT_EQ(DcdbFileOpenCount() - before, c.Opens) << c.Mask;
    }
}

TEST(DcdbPainter, GlyphsStayInsideTheirLotsAndButtonsSitBesideTheLastLine)
{
    // Two runs per world, the even one with large buttons: run 3 is NZTM with small ones.
    for (int run = 0; run < 2 * int(std::size(kWorlds)); ++run) {
        const World& world = kWorlds[run / 2];
        const bool large = run % 2 == 0;
        SCOPED_TRACE(world.Name);
        ParcelRig rig(false, 0, world.Origin);
        TB8ControlerSettings::Instance()->LargePropertyButtons = large;
        TB8ControlerSettings::Instance()->ShowEncumbranceOverlay = false;
        rig.Element->SetPropertyBoolean(TB8RenderElementDCDB::piShowVectorInfo, false);
        ASSERT_TRUE(rig.Draw());
        // The pixel areas of 1001, 1002 and the visible part of 1003, which the view cuts off at
        // column 400.
        std::vector<TRect> allowed{{100, 100, 250, 300}, {260, 100, 390, 300}, {300, 10, 400, 90}};
        int buttons = 0;
        for (int i = 0; i < rig.Painter().Count(); ++i) {
            const TRect b = rig.Painter().Parcel(i).Button;
            if (b.Left == -1) continue;
            ++buttons;
            EXPECT_EQ(b.Right - b.Left, large ? 16 : 10);
            EXPECT_EQ(b.Bottom - b.Top, large ? 16 : 10);
            // The middle dot, 4 pixels above the bottom.
            EXPECT_EQ(rig.Bitmap.Pixel((b.Left + b.Right) / 2, b.Bottom - 4), 0xFF000000u);
            // The extra column on the right and the three rows below allow for what a button draws
            // outside its hit rectangle.
            allowed.push_back({b.Left, b.Top, b.Right + 1, b.Bottom + 3});
        }
        EXPECT_EQ(buttons, 3);
        int ink = 0;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 400; ++x) {
                if (rig.Bitmap.Pixel(x, y) == kWhite) continue;
                ++ink;
                // Right and bottom are exclusive, so the gap of ten columns between 1001 and 1002
                // belongs to neither lot.
                const bool inside = std::any_of(allowed.begin(), allowed.end(), [&](const TRect& r) {
                    return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
                });
                ASSERT_TRUE(inside) << x << "," << y;
            }
        EXPECT_GT(ink, 200);
    }
}

TEST(DcdbPainter, EdgeTextsOnlyOnWholeParcels)
{
    for (const World& world : kWorlds) {
        ParcelRig rig(false, 0, world.Origin);
        TB8ControlerSettings::Instance()->ShowEncumbranceOverlay = false;
        // Without label lines there are no buttons either, so any ink left comes from the edge
        // texts.
        rig.Element->SetPropertyNumber(TB8RenderElementDCDB::piFieldShowFlags, 0);
        ASSERT_TRUE(rig.Draw());
        // 1003 ends at row 90 and the two whole lots begin at row 100, so row 95 separates their
        // ink.
        int nearC = 0, nearA = 0;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 400; ++x) {
                if (rig.Bitmap.Pixel(x, y) == kWhite) continue;
                (y < 95 ? nearC : nearA)++;
            }
        EXPECT_EQ(nearC, 0) << world.Name << ": the parcel across the edge gets no edge texts";
        EXPECT_GT(nearA, 0) << world.Name;
    }
}

TEST(DcdbPainter, ALotAcrossTheEdgeIsLabelledInItsLargestVisiblePiece)
{
    // An arch over the view's top edge: two legs come down into the view,
    // the right one (170 x 250 pixels) larger than the left (100 x 200).
    // Listed both ways round, so that neither the first nor the last piece
    // wins by its place.
    const std::vector<TPoint> arch = {{500, 2000},  {1500, 2000}, {1500, 4500}, {2200, 4500}, {2200, 1500},
                                      {3900, 1500}, {3900, 5000}, {500, 5000},  {500, 2000}};
    for (bool reversed : {false, true}) {
        ParcelShape lot{1001, arch};
        // The ring is closed, so it still starts and ends at (500, 2000) after reversing; only the
        // direction changes, and with it the order in which the legs are met.
        if (reversed) std::reverse(lot.Ring.begin(), lot.Ring.end());
        ParcelRig rig(false, 0, {0, 0}, {lot});
        TB8ControlerSettings::Instance()->ShowEncumbranceOverlay = false;
        rig.Element->SetPropertyNumber(TB8RenderElementDCDB::piFieldShowFlags, 1024 + 1 + 4);
        ASSERT_TRUE(rig.Draw());
        ASSERT_EQ(rig.Painter().Count(), 1);
        ASSERT_NE(rig.Painter().Parcel(0).Button.Left, -1);
        // The part joining the legs lies at y 4500 to 5000, above the view's top at 4000, so the
        // two pieces are separate on screen. The right leg covers columns 220 to 390 and rows 0 to
        // 250; the check allows two pixels more for the shadow.
        int inRight = 0;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 400; ++x) {
                if (rig.Bitmap.Pixel(x, y) == kWhite) continue;
                // The right leg's pixels, its button's shadow included; no
                // edge texts on a lot the view cuts.
                ASSERT_TRUE(x >= 220 && x <= 392 && y >= 0 && y < 253) << x << "," << y << " reversed " << reversed;
                ++inRight;
            }
        EXPECT_GT(inRight, 100) << reversed;
    }
}

// The counter of opened files shows what a pass read. A full pass fills the cache, a quick one
// must draw from it without an open, and after the cache is dropped only a full pass may fill it
// again.
TEST(DcdbPainter, QuickPassesReadNoFileAndDrawCachedLabels)
{
    ParcelRig rig;
    TB8ControlerSettings::Instance()->ShowEncumbranceOverlay = false;
    ASSERT_TRUE(rig.Draw());
    EXPECT_EQ(rig.Painter().CachedCount(), 3);
    const int64_t before = DcdbFileOpenCount();
    ASSERT_TRUE(rig.Draw(false));
    EXPECT_EQ(DcdbFileOpenCount(), before);
    bool ink = false;
    for (int y = 100; y < 300 && !ink; ++y)
        for (int x = 100; x < 250 && !ink; ++x) ink = rig.Bitmap.Pixel(x, y) != kWhite;
    EXPECT_TRUE(ink) << "cached labels are drawn";
    // Buttons belong to full passes: after a quick one each parcel has none, even where its label
    // was drawn.
    for (int i = 0; i < rig.Painter().Count(); ++i) EXPECT_EQ(rig.Painter().Parcel(i).Button.Left, -1);

    // A new area unit drops every label; the next full pass reads again.
    TB8ControlerMsg::Instance()->PostInt(nullptr, 2, {msgSetAreaUnit});
    EXPECT_EQ(rig.Painter().CachedCount(), 0);
    // Without cached labels a quick pass still reads nothing.
    ASSERT_TRUE(rig.Draw(false));
    EXPECT_EQ(DcdbFileOpenCount(), before);
    EXPECT_EQ(rig.Painter().CachedCount(), 0);
    ASSERT_TRUE(rig.Draw());
    EXPECT_GT(DcdbFileOpenCount(), before);
    EXPECT_EQ(rig.Painter().CachedCount(), 3);
}

// The view is the same in both paints, so the painter cannot take an unchanged view as proof that
// its collected parcels still exist; the cells they came from may have been released.
TEST(DcdbPainter, CellsFreedBetweenTwoPaintsAtOneViewAreCollectedAgain)
{
    ParcelRig rig(true);
    ASSERT_TRUE(rig.Draw());
    ASSERT_EQ(rig.Painter().Count(), 3);
    TB8ControlerRenderData* data = TB8ControlerRenderData::Instance();
    // Puts the last release far into the past, so that a recent one cannot hold back the call
    // below.
    data->LastRelease = -1e18;
    data->ReleaseUnusedCells(false);
    // Same view, quick pass (nothing loads): no record may point into a freed cell.
    rig.Draw(false);
    // Zero shows that the old list was given up: the cells are gone and a quick pass loads none,
    // so there is nothing to collect.
    EXPECT_EQ(rig.Painter().Count(), 0);
}

TEST(DcdbPainter, AnIdentifierOutsideTheBlockSkipsItsParcel)
{
    // Without a cut, three parcels count, as the sliver is left out. A cut of 1 or of 4 costs the
    // last parcel and leaves the two before it.
    const struct {
        int Cut, Count;
    } cases[] = {{0, 3}, {1, 2}, {4, 2}};
    for (const auto& c : cases) {
        // The parcel across the edge is the block's last object.
        ParcelRig rig(false, c.Cut);
        rig.Draw();
        EXPECT_EQ(rig.Painter().Count(), c.Count) << c.Cut;
    }
}

// Follows a button from drawing to its effect: the painter records a hit rectangle, the selection
// finds it under the click, and the parcel identifier reaches the report message or the legal
// dialog.
TEST(DcdbPainter, ButtonsAnswerTheMapSelection)
{
    ParcelRig rig;
    ASSERT_TRUE(rig.Draw());
    // The hit rectangles: the painter as owner, parcel identifiers as tags.
    std::vector<int32_t> tags;
    TQBaseRenderElementRecorder& rec = rig.Element->GetRecorder();
    TRect button{-1, -1, -1, -1};
    for (int32_t i = 0; i < rec.GetCount(); ++i) {
        const TQRecordHead h = rec.ReadHead(rec.GetRecord(i));
        if (h.Kind != rkHitRect) continue;
        EXPECT_EQ(h.Object, rig.Element->GetPainter());
        tags.push_back(h.Tag);
        // Kept for the clicks below, which aim at the middle of this rectangle.
        if (h.Tag == 1001) button = h.Extent;
    }
    EXPECT_EQ(tags, (std::vector<int32_t>{1001, 1002, 1003}));
    ASSERT_NE(button.Left, -1);

    // The vector's address also names the handler's owner. The lambda holds a reference to the
    // vector, so the handlers are removed at the end, before it goes out of scope.
    std::vector<int32_t> reports;
    TB8ControlerMsg::Instance()->AddIntHandler(&reports, {msgShowPropertyReport},
                                               [&](void*, int32_t v) { reports.push_back(v); });
    TB8ManagerSelect select;
    // Supplies the reader that the dialog's text comes from. It passes on the appellation path it
    // is given, and the legal file is looked up beside it.
    select.LegalInfoReader = [](const std::string& app, int32_t parcel, TQStringList& lines) {
        return GetParcelLegalInfo(app, "TMDcdbLegal.dat", parcel, lines);
    };
    select.OnPopup = [](const std::vector<TB8SelectMenuItem>&, TPoint) {};
    std::string title, text;
    // Reads the title and the memo while the dialog is at hand; both strings stay empty if the
    // dialog is never shown.
    select.OnShowModal = [&](QDialog& dialog) {
        title = dialog.windowTitle().toStdString();
        text = select.GetLegalForm()->Memo->toPlainText().toStdString();
    };
    // Stands for the list of elements drawn on the map; the 1 after it in the calls is its length.
    TQCBaseRenderElement* drawn[] = {rig.Element};
    const int32_t x = (button.Left + button.Right) / 2, y = (button.Top + button.Bottom) / 2;
    EXPECT_TRUE(select.HandleClick(nullptr, nullptr, 0, 0, x, y, 0, drawn, 1, 0));
    EXPECT_EQ(reports, (std::vector<int32_t>{1001}));
    // The files lie only in the "DCDB" folder.
    EXPECT_TRUE(select.HandleClick(nullptr, nullptr, 0, 0, x, y, 1, drawn, 1, 0));
    // In a menu caption "&&" stands for one ampersand, as a single one would mark a shortcut key.
    EXPECT_TRUE(select.ClickMenuItem("Legal && Title Information.."));
    EXPECT_EQ(title, "Parcel 1001 Legal &\u00A0Title Information");
    EXPECT_EQ(text, "LINZ Parcel ID 1001: General\nDeposited Plan DP 5000\nLot 7\nBlock II\n\nTitle:\n  CT 123/45\n"
                    "Owner(s):\n  J Smith");
    TB8ControlerMsg::Instance()->RemoveHandlers(&reports);
}

// Parcels drawn without a button (no label lines here) record the null
// rectangle: no pixel of the map, its top-left corner included, opens a
// report.
TEST(DcdbPainter, ParcelsWithoutAButtonAnswerNoClick)
{
    ParcelRig rig;
    // Mask 0 asks for no label lines, and a button is placed beside the last line.
    rig.Element->SetPropertyNumber(TB8RenderElementDCDB::piFieldShowFlags, 0);
    ASSERT_TRUE(rig.Draw());
    TQBaseRenderElementRecorder& rec = rig.Element->GetRecorder();
    int hitRects = 0;
    for (int32_t i = 0; i < rec.GetCount(); ++i) {
        const TQRecordHead h = rec.ReadHead(rec.GetRecord(i));
        if (h.Kind != rkHitRect) continue;
        ++hitRects;
        EXPECT_EQ(h.Extent, (TRect{-1, -1, -1, -1})) << h.Tag;
    }
    EXPECT_EQ(hitRects, 3);

    std::vector<int32_t> reports;
    TB8ControlerMsg::Instance()->AddIntHandler(&reports, {msgShowPropertyReport},
                                               [&](void*, int32_t v) { reports.push_back(v); });
    TB8ManagerSelect select;
    select.OnPopup = [](const std::vector<TB8SelectMenuItem>&, TPoint) {};
    TQCBaseRenderElement* drawn[] = {rig.Element};
    // The first two points are the ones closest to the null rectangle at -1, the third is the
    // opposite corner, and (150, 200) lies inside 1001, where a button would otherwise be
    // possible.
    for (const TPoint at : {TPoint{0, 0}, TPoint{1, 1}, TPoint{399, 399}, TPoint{150, 200}})
        EXPECT_FALSE(select.HandleClick(nullptr, nullptr, 0, 0, at.X, at.Y, 0, drawn, 1, 0)) << at.X << "," << at.Y;
    EXPECT_TRUE(reports.empty());
    TB8ControlerMsg::Instance()->RemoveHandlers(&reports);
}

// Prepare asks for two things: at least one parcel size switched on, and the data files in place.
// A size that is on without an installed layer still passes and just leaves the sources empty.
TEST(DcdbPainter, PrepareNeedsTheFilesAndALayerSize)
{
    ParcelRig rig;
    EXPECT_TRUE(rig.Element->Prepare());
    EXPECT_EQ(rig.Painter().GetSources().size(), 1u) << "only the North Island's large parcels are installed";
    EXPECT_EQ(rig.Painter().AppellationFolder, rig.Dcdb.Path());
    rig.Element->SetPropertyBoolean(TB8RenderElementDCDB::piShowLargeParcelInfo, false);
    EXPECT_TRUE(rig.Element->Prepare());
    EXPECT_TRUE(rig.Painter().GetSources().empty()) << "no small parcels are installed";
    rig.Element->SetPropertyBoolean(TB8RenderElementDCDB::piShowSmallParcelInfo, false);
    EXPECT_FALSE(rig.Element->Prepare());
    EXPECT_FALSE(rig.Draw());
    for (const char* name : {"TMDcdbLegal.dat", "TMDcdbApp.dab"}) {
        // This rig points the shared locator at its own folder and takes the instance away when it
        // ends, so the outer rig is not drawn again after this loop.
        ParcelRig missing;
        platform::DeleteFile(missing.Dcdb / name);
        EXPECT_FALSE(missing.Element->Prepare()) << name;
        EXPECT_FALSE(missing.Draw()) << name;
    }
}


// The layers the element reads are the property module's large and small
// parcels of both islands as the modules catalogue installs them.
TEST(DcdbPainter, ReadsTheCataloguesParcelLayers)
{
    // Owns the whole tree. The map below holds plain pointers into it, so the folder has to live
    // until the last check.
    auto folder = NewItem<TB8ModuleFolder>();
    FillVectorModules(folder.get(), &TB8VectorModule::StaticClass(), "TM", false);
    std::map<int32_t, TDMOLayerProxy*> byID;
    // A std::function, because the lambda calls itself by name through the captured reference. It
    // goes down into each container, whether or not it was noted as a layer.
    const std::function<void(TQC*)> walk = [&](TQC* node) {
        for (int i = 0; i < node->GetChildCount(); ++i) {
            TQCItem* child = node->GetChild(i);
            if (auto* layer = dynamic_cast<TDMOLayerProxy*>(child); layer && !layer->IsLayerFolder())
                byID[layer->GetUniqueLayerID()] = layer;
            if (auto* c = dynamic_cast<TQC*>(child)) walk(c);
        }
    };
    walk(folder.get());
    const char* islands[2] = {"North Island Property", "South Island Property"};
    for (int i = 0; i < 2; ++i) {
        for (const auto& [id, caption] : {std::pair{TB8RenderElementDCDB::kLargeLayers[i], "Large Parcels"},
                                          std::pair{TB8RenderElementDCDB::kSmallLayers[i], "Small Parcels"}}) {
            // Looks the identifier up before operator[] is used, which would insert a null pointer
            // for a missing one.
            ASSERT_TRUE(byID.count(id)) << id;
            EXPECT_EQ(byID[id]->GetDisplayName(), caption) << id;
            ASSERT_NE(byID[id]->GetParent(), nullptr);
            EXPECT_EQ(byID[id]->GetParent()->GetDisplayName(), islands[i]) << id;
        }
    }
}
