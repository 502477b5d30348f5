// The text point grid element drawn offscreen: mark sizes by scale, the
// drop shadow, one-colour and bordered squares by pixels, labels from the
// text show scale on, quick passes that read nothing, its properties and
// a missing file.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "display/layers/B8RenderElementTextPointGrid.h"
#include "display/layers/tests/support/SavePicture.h"
#include "display/layers/tests/support/TextPointGridWriter.h"
#include "foundation/files/QControlerIO.h"
#include "mapdata/objects/CMapTypes.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Pixels32.h"

using platform::TColor32;
using namespace testsupport;

namespace {

// Draws a small grid file of text marks offscreen and checks squares, shadows, labels and reading
// by pixels and byte counts. The fixture writes the file, installs a locator that finds it in a
// temporary folder, and gives border and fill the same red. Draw centres the view on the first
// mark, so that mark sits at pixel (100, 100) at whatever scale is asked for. Full and quick
// passes go through the same helper, which lets the tests compare what each reads and draws.
constexpr TColor32 kGridGround = 0xFFFFFFFF;

// Grid files are looked for in one folder.
class TGridLocator : public TQControlerIO {
public:
    // Static because the lambda that creates the locator captures nothing and could not pass a
    // folder in. SetUp fills it before the locator is installed.
    static std::string Folder;
    std::string FindInKindFolder(const std::string& name, bool, const std::string& kind, int) override
    {
        // Just the last part of the name is kept and put behind the folder; other kinds get their
        // name back unchanged. Whether the file exists is not checked, so a missing one still
        // yields the full path that the error text quotes.
        return kind == "DCDB" ? Folder + "/" + std::filesystem::path(name).filename().string() : name;
    }
};
std::string TGridLocator::Folder;

class TextPointGridElement : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dir = std::filesystem::temp_directory_path() / ("brakon-tpge-" + std::to_string(::getpid()));
        std::filesystem::create_directories(Dir);
        TGridLocator::Folder = Dir.string();
        // The current locator is removed before the call with 1 installs the test's own; TearDown
        // removes that one in the same way.
        delete TQControlerIO::AccessInstance(0);
        TQControlerIO::AccessInstance(1, [] { return static_cast<TQControlerIO*>(new TGridLocator()); });
        // 2 x 2 cells of 1000 dm; the mark to look at in the first cell.
        TextPointGridLayout s;
        s.Columns = 2;
        s.Rows = 2;
        s.Compact = true;
        // Cells run along the bottom row first: (1500, 500) is column 1, row 0, the second entry,
        // and (500, 1500) is column 0, row 1, the third. The fourth cell stays empty.
        s.Cells = {{{{500, 500}, "Trig"}}, {{{1500, 500}, "B"}}, {{{500, 1500}, "C"}}, {}};
        WriteBytes(Dir / "marks.tpg", BuildTextPointGrid(s));
        Element = NewItem<TB8RenderElementTextPointGrid>();
        Element->SetSourceFile("marks.tpg");
        // Border and fill share one colour, so RunWidth counts a mark's full width.
        Element->SetLineColor(RGBColor(255, 0, 0));
        Element->SetFillColor(RGBColor(255, 0, 0));
    }
    void TearDown() override
    {
        Element.reset();
        delete TQControlerIO::AccessInstance(0);
        std::filesystem::remove_all(Dir);
    }
    // A 200 x 200 view centred on world (500, 500) at the scale.
    bool Draw(double scale, bool full = true)
    {
        Bitmap.SetSize(200, 200);
        Bitmap.Clear(kGridGround);
        // Half the view in world units: 500 at scale 0.2, 200 at 0.5, 10000 at 0.01.
        const int32_t half = static_cast<int32_t>(100 / scale);
        InitMapObjectPaintStruct(PS, &Bitmap.Canvas(), {0, 0, 200, 200},
                                 {500 - half, 500 + half, 500 + half, 500 - half}, scale, false, &Bitmap);
        // The pass is given twice, in the paint structure and as RenderWith's argument; the two
        // must agree.
        PS.FullPass = full ? 1 : 0;
        Element->EnsurePrepared(false);
        return Element->RenderWith(PS, full);
    }
    TColor32 At(int x, int y) const { return Bitmap.Pixel(x, y); }
    // The width of the run of the colour through the row.
    int RunWidth(int y, TColor32 colour) const
    {
        // Counts matching pixels over the whole row, joined or not, so two marks on one row add
        // up.
        int n = 0;
        for (int x = 0; x < 200; ++x)
            n += At(x, y) == colour ? 1 : 0;
        return n;
    }
    // The bottom row is excluded: 0 to 200 covers the whole bitmap.
    int CountNot(TColor32 colour, int top, int bottom) const
    {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < 200; ++x)
                n += At(x, y) != colour ? 1 : 0;
        return n;
    }

    std::filesystem::path Dir;
    std::unique_ptr<TB8RenderElementTextPointGrid> Element;
    platform::TBitmap32 Bitmap;
    TQMOPaintStruc PS;
};

} // namespace

TEST_F(TextPointGridElement, ClassAndProperties)
{
    EXPECT_EQ(Element->ClassType().GetClassCode(), 21274);
    EXPECT_EQ(Element->ClassType().GetClassCaption(), "Marks Render Layer");
    EXPECT_EQ(Element->GetElementKind(), 30);
    EXPECT_EQ(Element->GetPropertyCount(), 30);
    EXPECT_EQ(Element->ClassType().GetPropertyTag(24), "SRCF");
    EXPECT_EQ(Element->ClassType().GetPropertyTag(29), "TXTSS");
    EXPECT_EQ(Element->GetShowScale(), 1.0f);
    EXPECT_EQ(Element->GetPropertyString(29), "999999.00");
    // What is written against what must read back. Values outside a property's range are moved to
    // its nearer end, such as 11 to 10 for property 26, while 2.5 passes through unchanged.
    const struct {
        int index;
        long double write;
        long double read;
    } rows[] = {
        {26, -4, 0}, {26, 11, 10}, {27, 0, 1}, {27, 500, 100}, {28, 0, 1}, {28, 5000, 1000},
        {29, -1, 0}, {29, 1e9, 9999999}, {29, 2.5, 2.5},
    };
    for (const auto& r : rows) {
        Element->SetPropertyNumber(r.index, r.write);
        EXPECT_EQ(Element->GetPropertyNumber(r.index), r.read) << r.index << " " << double(r.write);
    }
    // Depends on the last table row, which left 2.5 in property 29.
    EXPECT_EQ(Element->GetPropertyString(29), "2.50");
}

TEST_F(TextPointGridElement, MarksFollowTheScaleBetweenTheLimits)
{
    // The widths fit a mark of 20 dm: 0.2 gives 4 pixels and 0.5 gives 10. At 5.0 the 100 pixels
    // are held to 10, and at 0.01 the 0.2 pixel is raised to 1, counted twice because the second
    // mark lies 10 pixels to the right.
    const struct {
        double scale;
        int width;
    } rows[] = {{0.2, 4}, {0.5, 10}, {5.0, 10}, {0.01, 2}}; // at 0.01 a second mark shares the row
    for (const auto& r : rows) {
        EXPECT_TRUE(Draw(r.scale)) << r.scale;
        EXPECT_EQ(RunWidth(100, 0xFFFF0000u), r.width) << r.scale;
    }
    SaveTestPicture(Bitmap, "tpg_marks");
    // With no minimum a tiny scale draws nothing at all.
    Element->SetMinMarkSize(0);
    EXPECT_FALSE(Draw(0.01));
    EXPECT_EQ(CountNot(kGridGround, 0, 200), 0);
}

TEST_F(TextPointGridElement, ShadowOneColourAndBorderedSquares)
{
    // Scale 0.5: 10-pixel squares from (95, 95) to (104, 104).
    Element->SetFillColor(RGBColor(0, 0, 255));
    EXPECT_TRUE(Draw(0.5));
    SaveTestPicture(Bitmap, "tpg_bordered");
    EXPECT_EQ(At(95, 95), 0xFFFF0000u) << "the border";
    EXPECT_EQ(At(104, 100), 0xFFFF0000u);
    EXPECT_EQ(At(100, 100), 0xFF0000FFu) << "the fill";
    EXPECT_EQ(At(105, 105), kGridGround) << "no shadow";

    Element->SetShadowType(3);
    Draw(0.5);
    // Worked out with the same blend function, so rounding cannot make the comparison fail.
    const TColor32 shadow = platform::BlendPixel(0x3C000000u, kGridGround);
    // The shadow is the square moved 2 pixels right and down, 97 to 106 both ways: this is its far
    // corner, and (105, 97) lies on its top row.
    EXPECT_EQ(At(106, 106), shadow);
    EXPECT_EQ(At(105, 97), shadow);
    EXPECT_EQ(At(96, 105), kGridGround) << "the shadow starts 2 pixels right";

    Element->SetShadowType(0);
    Element->SetFillColor(RGBColor(255, 0, 0));
    // At half opacity a border painted over the fill would blend twice and come out stronger.
    // Equal pixels at the corner and the middle show a single coat.
    Element->SetOpacity(128);
    Draw(0.5);
    const TColor32 half = platform::BlendPixel(0x80FF0000u, kGridGround);
    EXPECT_EQ(At(95, 95), half) << "one colour: border and fill alike";
    EXPECT_EQ(At(100, 100), half);
}

TEST_F(TextPointGridElement, LabelsOnlyFromTheTextShowScale)
{
    // The limit itself counts as shown: 0.2 gives no text and exactly 0.3 does.
    Element->SetTextShowScale(0.3);
    Element->SetTextColor(RGBColor(0, 0, 0));
    Element->SetTextSize(10);
    Draw(0.2);
    // Rows from 103 on lie below the mark at both scales, and the other marks fall outside the
    // view, so anything found here is label text.
    EXPECT_EQ(CountNot(kGridGround, 103, 130), 0) << "below the scale: no text";
    Draw(0.3);
    SaveTestPicture(Bitmap, "tpg_labels");
    EXPECT_GT(CountNot(kGridGround, 103, 130), 10) << "the label under the mark";
}

TEST_F(TextPointGridElement, QuickPassesDrawOnlyCellsReadBefore)
{
    // The helper still prepares the element in a quick pass, yet no cell has been read, so there
    // is nothing to draw.
    EXPECT_FALSE(Draw(0.2, false));
    EXPECT_EQ(Element->GetReader().GetCellBytesRead(), 0);
    EXPECT_EQ(CountNot(kGridGround, 0, 200), 0);
    EXPECT_TRUE(Draw(0.2, true));
    const int64_t read = Element->GetReader().GetCellBytesRead();
    EXPECT_GT(read, 0);
    // Drawn from the cells the full pass read, with the byte count standing still.
    EXPECT_TRUE(Draw(0.2, false));
    EXPECT_EQ(Element->GetReader().GetCellBytesRead(), read) << "a quick pass reads nothing";
    EXPECT_EQ(RunWidth(100, 0xFFFF0000u), 4);
    // A reset drops the cells.
    Element->Reset();
    EXPECT_FALSE(Draw(0.2, false));
}

TEST_F(TextPointGridElement, AMissingFileNamesItself)
{
    Element->SetSourceFile("gone.tpg");
    EXPECT_FALSE(Element->EnsurePrepared(false));
    // The path is the one the locator built, which shows that the name went through it.
    EXPECT_EQ(Element->GetLastError(), "Unable to locate file: " + (Dir / "gone.tpg").string());
    // Draw tries to prepare once more and still has nothing to render.
    EXPECT_FALSE(Draw(0.2));
}
