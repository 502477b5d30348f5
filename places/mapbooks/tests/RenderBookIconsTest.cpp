// The map-book render element draws the open book's icons through the
// access that the map-book controller installs, large or small by the
// setting "Large Mapbook Icons", and nothing once the book is closed.
#include <gtest/gtest.h>

#include <QTextBrowser>

#include "display/layers/B8MapbookAccess.h"
#include "display/layers/B8RenderElementMapbook.h"
#include "display/painters/B8ControlerRenderIcon.h"
#include "display/painters/QControlerRenderVector.h"
#include "display/render/QRenderRecorder.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"
#include "places/mapbooks/B8ControlerMapbooks.h"
#include "places/mapbooks/tests/support/MapbookFixture.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/gfx/Bitmap32.h"
#include "shell/controllers/B8ControlerApp.h"
#include "shell/settings/B8ControlerSettings.h"

// Book entries are written {name, data}: the builder's optional fields stay unset.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// The width of the first icon square drawn, 0 when none.
int IconWidth(TB8RenderElementMapbook& element)
{
    platform::TBitmap32 bitmap;
    bitmap.SetSize(200, 100);
    bitmap.Clear(0xFFFFFFFF);
    TQMOPaintStruc ps;
    // At 0.005 pixels per decimetre the icon's extent shrinks to nothing: the minimum size holds.
    const double scale = 0.005;
    InitMapObjectPaintStruct(ps, &bitmap.Canvas(), {0, 0, 200, 100}, {0, int32_t(100 / scale), int32_t(200 / scale), 0},
                             scale, false, &bitmap);
    ps.ViewProjection = 2;
    element.EnsurePrepared(false);
    element.RenderWith(ps, true);
    TQBaseRenderElementRecorder& rec = element.GetRecorder();
    for (int32_t i = 0; i < rec.GetCount(); ++i) {
        const TQRecordHead h = rec.ReadHead(rec.GetRecord(i));
        if (h.Kind == rkRect || h.Kind == rkHitRect)
            return h.Extent.Right - h.Extent.Left;
    }
    return 0;
}

TEST(RenderBookIcons, TheOpenBooksIconsLargeOrSmall)
{
    TQControlerRenderVectorBase::ReleaseInstance();
    TQControlerRenderVectorBase::Instance(&TQControlerRenderVector::New);
    TB8ControlerRenderIconBase::ReleaseInstance();
    TB8ControlerRenderIconBase::Instance(&TB8ControlerRenderIcon::New);
    TB8MapbookAccess::AccessInstance(2);
    InstallMapbooks();
    AppSubsystemSteps().CreateMapbooks();
    TB8ControlerSettings* settings = TB8ControlerSettings::Instance();

    auto data = NewItem<TB8MapbookData>(nullptr, -1, "Map Book Data");
    auto* icons = dynamic_cast<TB8MapBookUserIcon*>(data->GetUserIcons()->AddChildOfClass(&TB8MapBookUserIcon::StaticClass()));
    const TQMOBlock block = testsupport::MOBlockBuilder().TextPoint({5000, 5000}, "Hut", 1).Build();
    icons->SetMapData(static_cast<int32_t>(block.size()), block.data());
    icons->SetProjection(2, false);
    testsupport::TempDir dir;
    booktest::BookSpec spec;
    spec.Entries = {{"start.htm", "<p>x</p>"}, {"data.dat", mbtest::ItemFile(data.get())},
                    {"MapBookIcons.imi", mbtest::IconSheet(2)}};
    mbtest::WriteBook(dir / "Icons.bmb", spec);

    QTextBrowser viewer;
    TB8ControlerMapbooks* books = TB8ControlerMapbooks::Current();
    books->SetViewer(&viewer);
    auto element = NewItem<TB8RenderElementMapbook>();
    EXPECT_EQ(IconWidth(*element), 0); // no book
    std::string error;
    books->ToggleBook(dir / "Icons.bmb", nullptr, error);
    ASSERT_EQ(error, "");
    for (auto [large, width] : std::vector<std::pair<bool, int>>{{true, 15}, {false, 7}}) {
        settings->LargeMapbookIcons = large;
        EXPECT_EQ(IconWidth(*element), width) << large;
    }
    books->ToggleBook(dir / "Icons.bmb", nullptr, error);
    EXPECT_EQ(IconWidth(*element), 0);

    element.reset();
    books->SetViewer(nullptr);
    AppSubsystemSteps().ReleaseMapbooks();
    TB8MapbookAccess::AccessInstance(2);
    TB8ControlerSettings::ReleaseInstance();
    TB8ControlerRenderIconBase::ReleaseInstance();
    TQControlerRenderVectorBase::ReleaseInstance();
}

} // namespace
