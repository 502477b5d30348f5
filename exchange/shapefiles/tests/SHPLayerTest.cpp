// The shapefile map layer with the real shapefile reader behind it, drawn
// offscreen and checked by its pixels: the checks and their messages, the
// kept block reused within the tenth-of-a-view margin and never converted in
// quick passes, highlighting of records (also in point files and in a layer
// drawn as its box, where no record number lies in the block), and damaged
// files.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display/layers/B8RenderElementSHPVectorLayer.h"
#include "display/layers/B8SHPLayerServices.h"
#include "display/layers/tests/support/SavePicture.h"
#include "display/painters/QControlerRenderVector.h"
#include "display/render/B8RenderQueue.h"
#include "exchange/B8ExchangeInstall.h"
#include "exchange/shapefiles/B8ControlerSHPConverter.h"
#include "exchange/shapefiles/SHPHeader.h"
#include "exchange/shapefiles/tests/support/SHPBuilder.h"
#include "exchange/shapefiles/tests/support/ShapefileTools.h"
#include "foundation/objects/QUniqueID.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/coords/tests/support/ProductProjection.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/trees/B8ControlerDataAccess.h"
#include "mapdata/trees/B8UserQMO.h"
#include "platform/gfx/Bitmap32.h"

using platform::TBitmap32;
using platform::TColor32;
using testsupport::SHPBuilder;
using testsupport::ScratchFolder;
using testsupport::XY;

namespace {

constexpr TColor32 kGround = 0xFF102030;
constexpr TColor32 kRed = 0xFFFF0000;
constexpr TColor32 kGreen = 0xFF00FF00;

// The installed reader, counting its conversions.
class CountingServices : public TB8SHPLayerServices {
public:
    static inline int Conversions = 0;
    bool CheckSHPHeader(const uint8_t* h, int32_t v, int64_t s) override { return ::CheckSHPHeader(h, v, s); }
    uint8_t GetSHPShapeKind(const uint8_t* h) override { return ::GetSHPShapeKind(h); }
    TRect GetSHPHeaderBounds(const uint8_t* h, const TB8ProjectionInfo* r) override {
        return ::GetSHPHeaderBounds(h, r);
    }
    int LoadShapes(const std::string& f, const TRect& b, int32_t n, bool force, const TB8ProjectionInfo* r,
                   double scale, const TRect& view) override {
        ++Conversions;
        return TB8ControlerSHPConverter::Instance()->LoadShapes(f, b, n, force, r, scale, view);
    }
    const uint8_t* ConvertedShapes(size_t& size) override {
        size = TB8ControlerSHPConverter::Instance()->GetResultSize();
        return TB8ControlerSHPConverter::Instance()->GetResultBlock();
    }
    TRect GetShapeBounds(const std::string& f, int32_t i, const TB8ProjectionInfo* r) override {
        TRect out;
        TB8ControlerSHPConverter::Instance()->GetShapeBounds(f, i, out, r);
        return out;
    }
    std::string BoundsRefusal(const std::string& f, const uint8_t* h, const TB8ProjectionInfo* r) override {
        return SHPBoundsRefusalText(f, h, r);
    }
};

std::vector<XY> Square(double e, double n, double side) {
    return {{e, n}, {e, n + side}, {e + side, n + side}, {e + side, n}, {e, n}}; // clockwise, as ESRI rings are
}

// 1 km of NZTM around (1748000, 5428000) in 100 pixels: 0.01 pixel per decimetre.
constexpr TRect kView{17480000, 54290000, 17490000, 54280000};

class SHPLayer : public ::testing::Test {
protected:
    void SetUp() override {
        TQUniqueIDManager::ReleaseInstance();
        TQControlerRenderVectorBase::ReleaseInstance();
        TQControlerRenderVectorBase::Instance(&TQControlerRenderVector::New);
        TB8SHPLayerServices::ReleaseInstance();
        TB8SHPLayerServices::AccessInstance(1, [] { return static_cast<TB8SHPLayerServices*>(new CountingServices); });
        CountingServices::Conversions = 0;
        Layer = NewItem<TB8RenderElementSHPVectorLayer>();
        Layer->SetFillColor(RGBColor(255, 0, 0));
        Layer->SetLineColor(RGBColor(0, 0, 255));
        // Records 1 and 2 in the view, record 3 two kilometres east.
        SHPBuilder(5)
            .Shape({Square(1748100, 5428100, 200)})
            .Shape({Square(1748600, 5428600, 200)})
            .Shape({Square(1751000, 5428100, 200)})
            .Write(Dir / "squares.shp");
    }
    void TearDown() override {
        Layer.reset();
        TB8SHPLayerServices::ReleaseInstance();
        TB8ControlerSHPConverter::ReleaseInstance();
        TQControlerRenderVectorBase::ReleaseInstance();
        TQUniqueIDManager::ReleaseInstance();
    }
    // Draws into a fresh 100 x 100 bitmap.
    bool Draw(TRect world = kView, double scale = 0.01, bool fullPass = true) {
        Bitmap.SetSize(100, 100);
        Bitmap.Clear(kGround);
        InitMapObjectPaintStruct(PS, &Bitmap.Canvas(), {0, 0, 100, 100}, world, scale, false, &Bitmap);
        PS.FullPass = fullPass ? 1 : 0;
        Layer->EnsurePrepared(false);
        return Layer->RenderWith(PS, fullPass);
    }
    TColor32 At(double e, double n) const {
        return Bitmap.Pixel(int((e * 10 - PS.WorldRect.Left) * PS.Scale),
                            99 - int((n * 10 - PS.WorldRect.Bottom) * PS.Scale));
    }
    bool Untouched() const {
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                if (Bitmap.Pixel(x, y) != kGround) return false;
        return true;
    }
    static TRect Shift(const TRect& r, int32_t dx, int32_t dy) {
        return {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
    }

    ScratchFolder Dir;
    std::unique_ptr<TB8RenderElementSHPVectorLayer> Layer;
    TBitmap32 Bitmap;
    TQMOPaintStruc PS;
};

} // namespace

TEST_F(SHPLayer, ClassPropertiesAndName) {
    EXPECT_EQ(Layer->ClassType().GetClassCode(), 21256);
    EXPECT_EQ(Layer->ClassType().GetClassCaption(), "SHP File Layer");
    EXPECT_EQ(Layer->GetElementKind(), 13);
    EXPECT_EQ(Layer->GetLayerFlag(), 1);
    EXPECT_EQ(Layer->GetPropertyCount(), 26);
    EXPECT_EQ(Layer->GetPropertyTag(24), "SHPF");
    EXPECT_EQ(Layer->GetPropertyTag(25), "SHPP");
    EXPECT_EQ(B8RenderElementFactoryClass(19), &TB8RenderElementSHPVectorLayer::StaticClass());
    EXPECT_EQ(Layer->GetSHPProjection(), GetDefaultProjectionIndex());
    Layer->SetSHPFile(Dir / "Coast Lines.shp");
    EXPECT_EQ(Layer->GetDisplayName(), "Coast Lines");
    EXPECT_EQ(Layer->GetPropertyString(24), Dir / "Coast Lines.shp");
    Layer->SetPropertyNumber(25, 9);
    EXPECT_EQ(Layer->GetSHPProjection(), GetProjectionCount() - 1) << "clamped to the last system";
    EXPECT_EQ(Layer->GetPropertyString(25), GetProjectionName(GetProjectionCount() - 1, false));
    Layer->SetPropertyNumber(25, 1.6);
    EXPECT_EQ(Layer->GetSHPProjection(), 2);
    Layer->SetPropertyString(25, GetProjectionName(1, false));
    EXPECT_EQ(Layer->GetSHPProjection(), 1);
    TQStringList names;
    Layer->GetPropertyListItems(25, names);
    EXPECT_EQ(names.size(), size_t(GetProjectionCount()));
}

TEST_F(SHPLayer, ChecksReportTheirMessagesUntilReset) {
    REQUIRE_TOOL("ogr2ogr", "gdal-bin");
    const std::string multipoints = testsupport::MakeShapefile(
        Dir, "multipoints", {"MULTIPOINT ((1748000 5428000),(1749000 5429000))"}, "MULTIPOINT");
    const std::string degrees = testsupport::MakeShapefile(
        Dir, "degrees", {"POLYGON ((174.7 -41.3,174.8 -41.3,174.8 -41.2,174.7 -41.3))"}, "POLYGON", 4167);
    auto headerOnly = SHPBuilder(5).Bytes();
    headerOnly.resize(100);
    SHPBuilder::WriteBytes(Dir / "header_only.shp", headerOnly);
    headerOnly.resize(60);
    SHPBuilder::WriteBytes(Dir / "short_header.shp", headerOnly);
    // GDAL's file for a layer of no features: a whole header, no record.
    const std::string gdalEmpty = testsupport::MakeShapefile(Dir, "gdal_empty", {}, "POLYGON");
    ASSERT_EQ(std::filesystem::file_size(gdalEmpty), 100u);
    SHPBuilder::WriteBytes(Dir / "garbage.shp", std::vector<uint8_t>(300, 0x41));
    std::filesystem::copy_file(degrees, Dir / "degrees_bare.shp");
    struct Row {
        std::string file;
        std::string message;
    };
    const Row rows[] = {
        {Dir / "missing.shp", "Unable to locate source file"},
        {Dir / "header_only.shp", "The SHP file holds no shapes"},
        {gdalEmpty, "The SHP file holds no shapes"},
        {Dir / "short_header.shp", "Incorrect SHP file size"},
        {Dir / "garbage.shp", "Incorrect SHP file format"},
        {multipoints, "SHP object type not supported"},
        // Degrees read as NZTM decimetres lie far outside the map area: the
        // system the .prj names is said, as the import says it; without a
        // .prj the bare bounds message.
        {degrees, "Incorrect SHP projection: the file is in GCS_NZGD_2000 (latitude and longitude); NZTM Easting, "
                  "Northing was chosen"},
        {Dir / "degrees_bare.shp", "SHP violates bounds (possibly incorrect projection)."},
    };
    for (const Row& r : rows) {
        Layer->SetSHPFile(r.file);
        EXPECT_FALSE(Layer->EnsurePrepared(false)) << r.file;
        EXPECT_EQ(Layer->GetState(), TB8RenderElementSHPVectorLayer::ssFailed);
        EXPECT_EQ(Layer->GetMessage(), r.message) << r.file;
        EXPECT_EQ(Layer->GetFileBounds(), kEmptyRect);
        EXPECT_FALSE(Draw());
        EXPECT_TRUE(Untouched());
    }
    // The import and the link check a file the same way.
    {
        std::vector<uint8_t> header;
        std::string error;
        TRect bounds;
        EXPECT_EQ(TB8ControlerSHPConverter::Instance()->VerifySHPFile(gdalEmpty, GetProjectionRecord(0), header, error,
                                                                      bounds),
                  1);
        EXPECT_EQ(error, "The SHP file holds no shapes");
    }
    // A refused layer stays refused, even when the file mends, until reset.
    Layer->SetSHPFile(multipoints);
    EXPECT_FALSE(Layer->CheckFile(false));
    std::filesystem::copy_file(Dir / "squares.shp", multipoints, std::filesystem::copy_options::overwrite_existing);
    EXPECT_FALSE(Layer->CheckFile(false));
    EXPECT_EQ(Layer->GetMessage(), "SHP object type not supported");
    EXPECT_TRUE(Layer->CheckFile(true));
    // Another coordinate system resets the layer and checks again.
    Layer->SetSHPFile(degrees);
    EXPECT_FALSE(Layer->CheckFile(false));
    Layer->SetSHPProjection(2); // WGS84/NZGD2000
    EXPECT_EQ(Layer->GetState(), TB8RenderElementSHPVectorLayer::ssUnchecked);
    EXPECT_TRUE(Layer->CheckFile(false)) << Layer->GetMessage();
    EXPECT_EQ(Layer->GetMessage(), "");
}

TEST_F(SHPLayer, TheKeptBlockServesWithinTheMarginAndQuickPasses) {
    Layer->SetSHPFile(Dir / "squares.shp");
    ASSERT_TRUE(Draw()) << Layer->GetMessage();
    SaveTestPicture(Bitmap, "shp_layer_squares");
    EXPECT_EQ(CountingServices::Conversions, 1);
    EXPECT_EQ(At(1748200, 5428200), kRed);
    EXPECT_EQ(At(1748700, 5428700), kRed);
    EXPECT_EQ(At(1748450, 5428450), kGround);
    EXPECT_EQ(Layer->GetBlockView(), (TRect{17479000, 54291000, 17491000, 54279000})) << "grown by a tenth";
    EXPECT_EQ(Layer->GetBlockScale(), 0.01);
    EXPECT_GT(Layer->GetRecorder().GetCount(), 0) << "a full pass records what it drew";

    // Panning within the tenth: the kept block.
    ASSERT_TRUE(Draw(Shift(kView, 500, -800)));
    EXPECT_EQ(CountingServices::Conversions, 1);
    EXPECT_EQ(At(1748200, 5428200), kRed);
    // A quick pass never converts, wherever the view goes.
    Draw(Shift(kView, 30000, 0), 0.01, false);
    EXPECT_EQ(CountingServices::Conversions, 1);
    // Further than the tenth in a full pass: converted again.
    ASSERT_TRUE(Draw(Shift(kView, 3000, 0)));
    EXPECT_EQ(CountingServices::Conversions, 2);
    // Zooming in converts again; zooming out keeps the block while it covers the view.
    const TRect half{17482500, 54287500, 17487500, 54282500};
    ASSERT_TRUE(Draw(half, 0.02));
    EXPECT_EQ(CountingServices::Conversions, 3);
    const TRect bitOut{17482300, 54287700, 17487700, 54282300};
    ASSERT_TRUE(Draw(bitOut, 0.0185));
    EXPECT_EQ(CountingServices::Conversions, 3);
    // A block that holds the whole file serves every view at its scale.
    const TRect all{17470000, 54320000, 17540000, 54250000};
    Draw(all, 100.0 / 70000);
    EXPECT_EQ(CountingServices::Conversions, 4);
    Draw(Shift(all, -40000, 0), 100.0 / 70000);
    EXPECT_EQ(CountingServices::Conversions, 4);
    // A reset forgets the block.
    Layer->Reset();
    EXPECT_EQ(Layer->GetBlockView(), kEmptyRect);
    Draw();
    EXPECT_EQ(CountingServices::Conversions, 5);
}

TEST_F(SHPLayer, PanningBackFromAnEmptyViewDrawsTheShapesAgain) {
    Layer->SetSHPFile(Dir / "squares.shp");
    ASSERT_TRUE(Draw());
    // Somewhere inside the file's extent without a record.
    const TRect empty = Shift(kView, 13000, 0);
    EXPECT_FALSE(Draw(empty));
    EXPECT_TRUE(Untouched());
    EXPECT_EQ(CountingServices::Conversions, 2);
    ASSERT_TRUE(Draw()) << "the empty block belongs to the empty view, not to this one";
    EXPECT_EQ(At(1748200, 5428200), kRed);
}

// In the Web map the layer reads the native area the view shows and draws
// the shapes in the map's numbers, where cs2cs puts them; a record is
// highlighted there too, and the kept block serves a pan within its margin.
TEST_F(SHPLayer, DrawsAndHighlightsInTheWebMapWhereCs2csPutsTheShapes) {
    REQUIRE_TOOL("cs2cs", "proj-bin");
    ProductProjection()->CurrentProjection = mpEPSG3857;
    struct Release {
        ~Release() { delete TQControlerMapDataProjection::AccessInstance(0); }
    } release;
    // Record 1's and record 2's middles, and the view's centre between them.
    const auto web = testsupport::Cs2cs("EPSG:2193", "EPSG:3857",
                                        {{5428200, 1748200}, {5428700, 1748700}, {5428450, 1748450}});
    ASSERT_EQ(web.size(), 3u);
    // 1.3 km of Web Mercator in 100 pixels.
    const int32_t cx = int32_t(std::lround(web[2].first * 10)), cy = int32_t(std::lround(web[2].second * 10));
    const TRect view{cx - 6500, cy + 6500, cx + 6500, cy - 6500};
    const double scale = 100.0 / 13000;
    const auto at = [&](size_t i) {
        return Bitmap.Pixel(int((web[i].first * 10 - view.Left) * scale), 99 - int((web[i].second * 10 - view.Bottom) * scale));
    };
    Layer->SetSHPFile(Dir / "squares.shp");
    const auto draw = [&](const TRect& world) {
        Bitmap.SetSize(100, 100);
        Bitmap.Clear(kGround);
        InitMapObjectPaintStruct(PS, &Bitmap.Canvas(), {0, 0, 100, 100}, world, scale, false, &Bitmap);
        PS.ViewProjection = mpEPSG3857;
        PS.FullPass = 1;
        Layer->EnsurePrepared(false);
        return Layer->RenderWith(PS, true);
    };
    ASSERT_TRUE(draw(view)) << Layer->GetMessage();
    SaveTestPicture(Bitmap, "shp_layer_web_map");
    EXPECT_EQ(at(0), kRed);
    EXPECT_EQ(at(1), kRed);
    EXPECT_EQ(at(2), kGround);
    EXPECT_EQ(CountingServices::Conversions, 1);
    for (const int32_t dy : {0, 400, -400}) {
        ASSERT_TRUE(draw({view.Left + 400, view.Top + dy, view.Right + 400, view.Bottom + dy}));
        EXPECT_EQ(CountingServices::Conversions, 1) << "within the margin: the kept block, " << dy;
    }
    ASSERT_TRUE(draw(view));
    Bitmap.Clear(kGround);
    EXPECT_TRUE(Layer->HighlightRecord(PS, 2));
    EXPECT_EQ(at(1), kRed);
    EXPECT_EQ(at(0), kGround) << "record 1 stays undrawn";
}

TEST_F(SHPLayer, HighlightDrawsTheRecordsObjectsOnly) {
    Layer->SetSHPFile(Dir / "squares.shp");
    Layer->SetFillColor(RGBColor(255, 0, 0));
    EXPECT_FALSE(Layer->HighlightRecord(PS, 1)) << "nothing converted yet";
    ASSERT_TRUE(Draw());
    Bitmap.Clear(kGround);
    EXPECT_TRUE(Layer->HighlightRecord(PS, 2));
    SaveTestPicture(Bitmap, "shp_layer_highlight");
    EXPECT_EQ(At(1748700, 5428700), kRed);
    EXPECT_EQ(At(1748600, 5428700), kGreen) << "the outline in the highlight colour";
    EXPECT_EQ(At(1748200, 5428200), kGround) << "record 1 stays undrawn";
    EXPECT_FALSE(Layer->HighlightRecord(PS, 3)) << "out of the view: not in the block";
    EXPECT_FALSE(Layer->HighlightRecord(PS, 0));
    // The record and part of each kept object.
    ASSERT_EQ(Layer->GetMapObjectCount(), 2);
    int32_t record = 0, part = 0;
    ASSERT_TRUE(Layer->GetObjectRecord(2, record, part));
    EXPECT_EQ(record, 2);
    EXPECT_EQ(part, 1);
    EXPECT_FALSE(Layer->GetObjectRecord(3, record, part));
    // Records drawn as their box carry their number too.
    const TRect far{17400000, 54360000, 17580000, 54180000};
    Draw(far, 100.0 / 180000);
    Bitmap.Clear(kGround);
    ASSERT_TRUE(Layer->GetObjectRecord(1, record, part));
    EXPECT_EQ(part, 0);
    EXPECT_TRUE(Layer->HighlightRecord(PS, 3));
    // The whole layer as one box carries no record: nothing to highlight.
    // (The block kept above holds the whole file at a higher scale: reset.)
    Layer->Reset();
    Draw({10000000, 63000000, 21000000, 47000000}, 100.0 / 11000000);
    ASSERT_EQ(Layer->GetMapObjectCount(), 1);
    EXPECT_FALSE(Layer->GetObjectRecord(1, record, part));
    for (int32_t n : {0, 1, 2, 3}) EXPECT_FALSE(Layer->HighlightRecord(PS, n)) << n;
}

TEST_F(SHPLayer, APointFileDrawsAndHighlightsNothingWithoutReadingPastItsBlock) {
    REQUIRE_TOOL("ogr2ogr", "gdal-bin");
    const std::string points = testsupport::MakeShapefile(
        Dir, "points", {"POINT (1748200 5428200)", "POINT (1748700 5428700)", "POINT (1748500 5428300)"}, "POINT");
    Layer->SetSHPFile(points);
    Layer->SetPointsSize(100); // 10 m symbols
    Layer->SetPointsShape(0);
    ASSERT_TRUE(Draw()) << Layer->GetMessage();
    EXPECT_NE(At(1748200, 5428200), kGround);
    ASSERT_EQ(Layer->GetMapObjectCount(), 1);
    int32_t record = 0, part = 0;
    EXPECT_FALSE(Layer->GetObjectRecord(1, record, part)) << "a point file carries no record numbers";
    // The only object's points end the block: reading a number after them
    // would read past it (AddressSanitizer watches this build).
    for (int32_t n : {-1, 0, 1, 2, 3, 17480000}) EXPECT_FALSE(Layer->HighlightRecord(PS, n)) << n;
    size_t size = 0;
    const uint8_t* block = Layer->GetMapData(size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 32u + 32u + 3u * 8u);
}

TEST_F(SHPLayer, ZAndMFormsDrawLikeThePlainOnes) {
    REQUIRE_TOOL("ogr2ogr", "gdal-bin");
    for (const char* type : {"MULTIPOLYGONZ", "MULTIPOLYGONM"}) {
        const std::string file = testsupport::MakeShapefile(
            Dir, type, {"POLYGON ((1748100 5428100 7,1748100 5428300 7,1748300 5428300 7,1748300 5428100 7,1748100 5428100 7))"},
            std::string(type) + (std::string(type).back() == 'M' ? " -dim XYM" : ""));
        Layer->SetSHPFile(file);
        ASSERT_TRUE(Draw()) << type << ": " << Layer->GetMessage();
        EXPECT_EQ(At(1748200, 5428200), kRed) << type;
    }
}

TEST_F(SHPLayer, RecordBoundsCountFromZero) {
    Layer->SetSHPFile(Dir / "squares.shp");
    TRect r;
    Layer->GetRecordBounds(1, false, r);
    EXPECT_EQ(r, (TRect{17486000, 54288000, 17488000, 54286000}));
    Layer->GetRecordBounds(3, false, r);
    EXPECT_EQ(r, kEmptyRect);
    Layer->SetSHPFile(Dir / "missing.shp");
    Layer->GetRecordBounds(0, false, r);
    EXPECT_EQ(r, kEmptyRect);
}

TEST_F(SHPLayer, CopiesIntoAUserCollectionWithoutTheRecordPairs) {
    Layer->SetSHPFile(Dir / "squares.shp");
    EXPECT_TRUE(Layer->CopyMapDataBlock().empty()) << "nothing converted yet";
    ASSERT_TRUE(Draw());
    size_t size = 0;
    const uint8_t* kept = Layer->GetMapData(size);
    ASSERT_NE(kept, nullptr);
    const int32_t count = Layer->GetMapObjectCount();
    ASSERT_EQ(count, 2);
    const std::vector<uint8_t> copy = Layer->CopyMapDataBlock();
    ASSERT_EQ(CheckMapDataBlock(copy.data(), copy.size()), "");
    // The same objects, one after the other: the 8-byte pairs are gone.
    EXPECT_EQ(copy.size() + 8u * count, size);
    ASSERT_EQ(GetMapObjectCount(copy.data()), count);
    EXPECT_EQ(GetMapDataBlockBounds(copy.data()), GetMapDataBlockBounds(kept));
    uint32_t next = 0;
    for (int32_t i = 1; i <= count; ++i) {
        const uint8_t* a = GetMapObjectEntry(kept, i);
        const uint8_t* b = GetMapObjectEntry(copy.data(), i);
        EXPECT_EQ(a[0], b[0]);
        EXPECT_EQ(GetMapObjectBounds(a), GetMapObjectBounds(b));
        ASSERT_EQ(GetMapObjectDataLength(a), GetMapObjectDataLength(b));
        EXPECT_EQ(GetMapObjectDataOffset(b), next);
        next += static_cast<uint32_t>(GetMapObjectDataLength(b));
        EXPECT_EQ(0, std::memcmp(GetMapObjectData(kept, i), GetMapObjectData(copy.data(), i),
                                 static_cast<size_t>(GetMapObjectDataLength(a))));
    }
    // Through the data access controller, as the layer's copy command does.
    auto objects = NewItem<TB8UserQMORoot>(nullptr, -1, "Shapes & Text");
    TB8ControlerDataAccess* access = TB8ControlerDataAccess::Instance();
    TB8DataAccessRoots roots;
    roots.UserObjects = objects.get();
    access->SetRoots(roots);
    TB8UserQMO* user = access->CopyToUserObject(Layer.get(), "squares", 0, true, "Shapefiles");
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(user->GetBlock(), user->GetBlock() + user->GetMapDataSize()), copy);
    TB8ControlerDataAccess::ReleaseInstance();
}

TEST_F(SHPLayer, ADamagedRecordFailsTheLayerWithAMessage) {
    auto bytes = SHPBuilder(5).Shape({Square(1748100, 5428100, 200)}).Shape({Square(1748600, 5428600, 200)}).Bytes();
    // The second record's part count, far beyond its content.
    const size_t second = 100 + 8 + 4 + 32 + 8 + 4 + 5 * 16;
    bytes[second + 8 + 36] = 0xFF, bytes[second + 8 + 37] = 0xFF;
    SHPBuilder::WriteBytes(Dir / "damaged.shp", bytes);
    Layer->SetSHPFile(Dir / "damaged.shp");
    EXPECT_TRUE(Layer->CheckFile(false)) << "the header is sound";
    EXPECT_FALSE(Draw());
    EXPECT_EQ(Layer->GetMessage(), "Failed to process SHP file");
    EXPECT_EQ(Layer->GetState(), TB8RenderElementSHPVectorLayer::ssFailed);
    EXPECT_FALSE(Draw());
    EXPECT_TRUE(Untouched());
}

TEST(SHPLayerServices, WithoutTheExchangeLibraryALayerFailsItsCheck) {
    TB8SHPLayerServices::ReleaseInstance();
    auto layer = NewItem<TB8RenderElementSHPVectorLayer>();
    layer->SetSHPFile("/nonexistent/file.shp");
    EXPECT_FALSE(layer->CheckFile(true));
    EXPECT_EQ(layer->GetMessage(), "Failed to process SHP file");
    InstallExchangeServices();
    EXPECT_FALSE(layer->CheckFile(true));
    EXPECT_EQ(layer->GetMessage(), "Unable to locate source file");
    TB8SHPLayerServices::ReleaseInstance();
}
