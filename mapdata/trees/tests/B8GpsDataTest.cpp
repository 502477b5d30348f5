/*
 * Tests the node that stores GPS points in one block of bytes: a 65-byte header followed by 52
 * bytes per point. Points come in as latitude and longitude, get a native position in decimetres,
 * and leave again as map objects, as a stream or as the raw block. Two tests compare the native
 * positions with PROJ's cs2cs program; the others check the bookkeeping around the block, such as
 * count, capacity, bounds, names and notices. Blocks from outside are checked as a whole before
 * they replace the stored points.
 */
#include "mapdata/trees/B8GpsData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "foundation/objects/QItemStream.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/modules/QCBaseMO.h"
#include "mapdata/coords/tests/support/Cs2cs.h"
#include "mapdata/coords/tests/support/NZPoints.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"

using Points = std::vector<std::pair<double, double>>;

namespace {

// Sets the position alone. The other fields keep the defaults of the record, which later tests
// rely on: icon 1, no name, and no value for the speed.
TB8GpsPointRecord Fix(double lat, double lon)
{
    TB8GpsPointRecord r;
    r.Latitude = lat;
    r.Longitude = lon;
    return r;
}

// Keeps the flags of every notice in the order they arrive. The handler holds the address of this
// object, so a Recorder must not be copied or moved once it is made.
struct Recorder {
    std::vector<TQCChangeFlags> flags;
    TQObserverHandler handler{[this](TQObservedItem*, TQObservedItem*, TQCChangeFlags f) { flags.push_back(f); },
                              "rec"};
};

// The GPS fixes of a thousand points, 200 of them on the Chatham Islands.
Points Spread()
{
    // The mainland points come first and the Chatham points after them. The tests match points
    // with the output of cs2cs by index, so the order has to stay as it is.
    Points geo = testsupport::MainlandPoints(800);
    const Points chat = testsupport::ChathamPoints(200);
    geo.insert(geo.end(), chat.begin(), chat.end());
    return geo;
}

} // namespace

// WGS84 fixes land where PROJ puts them in NZTM, to the decimetre.
TEST(GpsDataVsProj, WGS84FixesLandOnNZTM)
{
    const Points geo = Spread();
    const Points proj = testsupport::RunCs2cs("EPSG:4326", "EPSG:2193", geo); // out: N, E
    ASSERT_EQ(proj.size(), geo.size());
    auto node = NewItem<TB8GpsQMOProxy>();
    for (const auto& [lat, lon] : geo)
        node->AddPoint(Fix(lat, lon), "", false);
    ASSERT_EQ(node->GetPointCount(), static_cast<int32_t>(geo.size()));
    double worst = 0;
    for (size_t i = 0; i < geo.size(); ++i) {
        // PROJ answers in metres and the node stores decimetres, hence the factor 10: an easting
        // of 1600000 m is 16000000. PROJ gives the northing first here, so X is compared with
        // second and Y with first.
        TB8GpsPointRecord r;
        ASSERT_TRUE(node->GetPoint(static_cast<int32_t>(i), r));
        ASSERT_NE(r.X, kEmptyPoint.X) << i;
        worst = std::max({worst, std::fabs(r.X - proj[i].second * 10), std::fabs(r.Y - proj[i].first * 10)});
    }
    std::printf("GPS WGS84 fixes: worst %.3f dm from cs2cs\n", worst);
    // Rounding to whole decimetres accounts for up to 0.5; the remaining 0.1 is the room left for
    // a difference in the projection itself.
    EXPECT_LE(worst, 0.6); // whole decimetres, rounded to the nearest
}

// NZGD49 fixes go through the seven-parameter shift (PROJ's EPSG:1701); the
// eastern Chathams lie beyond the shift's gate and keep no native position.
TEST(GpsDataVsProj, NZGD49FixesLandOnNZTM)
{
    const Points geo = Spread();
    // A longlat definition takes the longitude first, so the pairs are swapped on the way in. The
    // output is easting first, which reverses the use of first and second compared with the test
    // above.
    Points lonlat;
    for (const auto& [lat, lon] : geo)
        lonlat.emplace_back(lon, lat);
    const std::string gd49 = "+proj=longlat +ellps=intl +towgs84=59.47,-5.04,187.44,0.47,-0.1,1.024,-4.5993";
    const std::string nztm = "+to +proj=tmerc +lat_0=0 +lon_0=173 +k=0.9996 +x_0=1600000 +y_0=10000000 "
                             "+ellps=GRS80 +towgs84=0,0,0 +units=m";
    const Points proj = testsupport::RunCs2cs(gd49, nztm, lonlat); // out: E, N
    ASSERT_EQ(proj.size(), geo.size());
    auto node = NewItem<TB8GpsQMOProxy>();
    node->SetPointProjection(gppNZGD49);
    for (const auto& [lat, lon] : geo)
        node->AddPoint(Fix(lat, lon), "", false);
    double worst = 0;
    int refused = 0;
    TRect bounds = kEmptyRect;
    for (size_t i = 0; i < geo.size(); ++i) {
        TB8GpsPointRecord r;
        ASSERT_TRUE(node->GetPoint(static_cast<int32_t>(i), r));
        // East longitudes pass, and so do west longitudes up to -176.5: -176.8 lies inside, -176.3
        // does not. Points that do not pass are still stored and counted, but with the empty point
        // as position.
        const bool inGate = geo[i].second > 0 || geo[i].second <= -176.5;
        if (!inGate) {
            EXPECT_EQ(r.X, kEmptyPoint.X) << i;
            EXPECT_EQ(r.Y, kEmptyPoint.Y) << i;
            ++refused;
            continue;
        }
        // Builds the expected bounds from the accepted points only, for the comparison with the
        // node at the end.
        bounds = UnionWorldRectPoint(bounds, {r.X, r.Y});
        worst = std::max({worst, std::fabs(r.X - proj[i].first * 10), std::fabs(r.Y - proj[i].second * 10)});
    }
    std::printf("GPS NZGD49 fixes: worst %.3f dm from cs2cs, %d beyond the shift\n", worst, refused);
    // Makes sure that the sample really holds points beyond the gate; without any, the check on
    // refused points would never run.
    EXPECT_GT(refused, 20);
    EXPECT_LE(worst, 0.6);
    // Points without a native position stay out of the bounds.
    EXPECT_EQ(node->GetBounds(), bounds);
}

TEST(GpsData, MissingValuesComeFromThePreviousFix)
{
    auto node = NewItem<TB8GpsQMOProxy>();
    // Without a latitude, a first fix is dropped.
    EXPECT_EQ(node->AddPoint(Fix(kGpsNoValue, 174.0), "", false), 0);
    EXPECT_EQ(node->GetPointCount(), 0);

    TB8GpsPointRecord first = Fix(-41.0, 174.0);
    first.Altitude = 120;
    first.Time = 45000.5;
    first.Icon = 7;
    EXPECT_EQ(node->AddPoint(first, "", false), 1);
    // Latitude and altitude are missing here and come from the first point: -41.0 and 120. The
    // speed was missing there as well, so it stays without a value.
    TB8GpsPointRecord second = Fix(kGpsNoValue, 174.5);
    second.Time = 45000.6;
    EXPECT_EQ(node->AddPoint(second, "", false), 2);
    TB8GpsPointRecord r;
    ASSERT_TRUE(node->GetPoint(1, r));
    EXPECT_EQ(r.Latitude, -41.0);
    EXPECT_EQ(r.Longitude, 174.5);
    EXPECT_EQ(r.Altitude, 120.0f);
    EXPECT_EQ(r.Speed, static_cast<float>(kGpsNoValue));
    EXPECT_EQ(r.Time, 45000.6);   // time and icon are taken as given
    // The first point had icon 7; the 1 is the default of the second record.
    EXPECT_EQ(r.Icon, 1);
    EXPECT_EQ(r.NameIndex, -1);
    EXPECT_FALSE(node->GetPoint(2, r));
    EXPECT_FALSE(node->GetPoint(-1, r));
}

TEST(GpsData, WaypointsKeepTheirNames)
{
    auto node = NewItem<TB8GpsQMOProxy>();
    EXPECT_EQ(node->GetDataKind(), gdkNone);
    node->AddWaypoint("Hut", Fix(-41.0, 174.0), false);
    EXPECT_EQ(node->GetDataKind(), gdkWaypoints);
    node->AddWaypoint("Bridge", Fix(-41.1, 174.1), false);
    // A plain point after waypoints counts as a point but adds no name, so the names and the
    // points do not run in step. A name is found through the point's NameIndex.
    node->AddPoint(Fix(-41.2, 174.2), "", false);
    TB8GpsPointRecord r;
    ASSERT_TRUE(node->GetPoint(1, r));
    EXPECT_EQ(node->GetWaypointName(r.NameIndex), "Bridge");
    // An index beyond the names gives an empty text.
    EXPECT_EQ(node->GetWaypointName(5), "");
    std::string info;
    node->GetInfoText(info);
    EXPECT_EQ(info, "3 point(s)");
    EXPECT_EQ(node->GetImageIndex(), 140);
}

TEST(GpsData, GeographicExtentWidensBothWays)
{
    auto node = NewItem<TB8GpsQMOProxy>();
    node->AddPoint(Fix(-41.0, 174.0), "", false);
    node->AddPoint(Fix(-43.0, 172.0), "", false);
    node->AddPoint(Fix(-39.0, 176.0), "", false);
    // Top is the smaller latitude here, the reverse of native rectangles, where top is the larger
    // number.
    const TQDoubleRect e = node->GetGeoExtent();
    EXPECT_EQ(e.Left, 172.0);   // smallest longitude
    EXPECT_EQ(e.Top, -43.0);    // smallest latitude
    EXPECT_EQ(e.Right, 176.0);  // largest longitude
    EXPECT_EQ(e.Bottom, -39.0); // largest latitude
    // The deleted point held the western and southern edge, so the extent has to shrink: the
    // smallest longitude left is 174.0.
    node->DeletePoint(1, false);
    EXPECT_EQ(node->GetGeoExtent().Left, 174.0);
}

TEST(GpsData, DeletingAndClearing)
{
    auto node = NewItem<TB8GpsQMOProxy>();
    node->AddPoint(Fix(-41.0, 174.0), "", false);
    // With one point the only valid index is 0. DeletePoint returns how many points it removed,
    // here none.
    EXPECT_EQ(node->DeletePoint(1, true), 0);
    EXPECT_EQ(node->GetPointCount(), 1);
    EXPECT_NE(node->GetBounds(), kEmptyRect);
    EXPECT_EQ(node->DeletePoint(0, false), 1);
    // Without points the bounds go back to the empty rectangle and do not keep their last value.
    EXPECT_EQ(node->GetBounds(), kEmptyRect);

    node->AddPoint(Fix(-41.0, 174.0), "A", false);
    node->SetDataKind(gdkRoute);
    // The second argument says whether to release the memory. Without it, points and names go, but
    // the kind and the room for 200 points stay: 200 * 52 + 65 = 10465 bytes.
    node->ClearPoints(false, false);
    EXPECT_EQ(node->GetPointCount(), 0);
    EXPECT_EQ(node->GetDataKind(), gdkRoute); // kept without release
    EXPECT_TRUE(node->GetWaypointNames().empty());
    EXPECT_EQ(node->GetCapacity(), 200 * 52 + 65);
    node->ClearPoints(false, true);
    EXPECT_EQ(node->GetDataKind(), gdkNone);
    EXPECT_EQ(node->GetCapacity(), 0);
}

TEST(GpsData, CapacityAndItsText)
{
    auto node = NewItem<TB8GpsQMOProxy>();
    EXPECT_EQ(node->GetPropertyString(TB8GpsQMOProxy::piGpsData), "[GPS Data (0)]");
    // One point more than the room first set aside, so the block has to grow. It grows by just the
    // record needed: 201 * 52 + 65 = 10517.
    for (int i = 0; i < 201; ++i)
        node->AddPoint(Fix(-41.0 - i * 0.001, 174.0), "", false);
    EXPECT_EQ(node->GetCapacity(), 201 * 52 + 65);
    EXPECT_EQ(node->GetPropertyString(TB8GpsQMOProxy::piGpsData), "[GPS Data (10517)]");
    node->DeletePoint(0, false);
    // One record less is in use, 10517 - 52 = 10465, while the capacity stays. The text shows both
    // numbers only when they differ.
    EXPECT_EQ(node->GetPropertyString(TB8GpsQMOProxy::piGpsData), "[GPS Data (10465/10517)]");
}

TEST(GpsData, SettersNotifyTheirFlags)
{
    auto node = NewItem<TB8GpsQMOProxy>();
    Recorder rec;
    TQObserverManager::Instance()->Subscribe(&rec, node.get(), rec.handler, 0xFFFF, true);
    // Each value must differ from what a new node holds, or the first call would send no notice.
    // The rows run one after another on the same node.
    struct Row {
        const char* what;
        std::function<void()> set;
        TQCChangeFlags flags;
    } rows[] = {
        {"show", [&] { node->SetShow(false); }, 66},
        {"line colour", [&] { node->SetLineColor(5); }, 66},
        {"texture index", [&] { node->SetTextureIndex(3); }, 2},
        {"fill texture", [&] { node->SetFillTexture("/data/tex/grass.bmp"); }, 2},
        {"point projection", [&] { node->SetPointProjection(1); }, 2},
        {"add with notify", [&] { node->AddPoint(Fix(-41, 174), "", true); }, 66},
    };
    for (const Row& row : rows) {
        rec.flags.clear();
        row.set();
        // Exactly one notice per change, not one for each flag: 66 is 64 and 2 in a single call.
        ASSERT_EQ(rec.flags.size(), 1u) << row.what;
        EXPECT_EQ(rec.flags[0], row.flags) << row.what;
        rec.flags.clear();
        row.set(); // the same value again
        // Adding the same point again is a real change, so this row is left out of the check for
        // silence.
        if (std::string(row.what) != "add with notify") {
            EXPECT_TRUE(rec.flags.empty()) << row.what;
        }
    }
    // Only the file name is kept. The second call with the full path was silent, so the setter
    // compares after taking off the directory.
    EXPECT_EQ(node->GetFillTexture(), "grass.bmp");
    TQObserverManager::Instance()->UnsubscribeAll(&rec);
}

TEST(GpsData, LimitedValues)
{
    auto node = NewItem<TB8GpsQMOProxy>();
    // Each property has its own way with a value out of range: the colour key is held between 0
    // and FFFFFF, an unknown projection falls back to 0, and a line style of 12 ends at 8.
    node->SetPropertyNumber(TB8GpsQMOProxy::piTextureColorKey, -5);
    EXPECT_EQ(node->GetTextureColorKey(), 0);
    node->SetPropertyNumber(TB8GpsQMOProxy::piTextureColorKey, 0x1000000);
    EXPECT_EQ(node->GetTextureColorKey(), 0xFFFFFF);
    node->SetPropertyNumber(TB8GpsQMOProxy::piPointProjection, 7);
    EXPECT_EQ(node->GetPointProjection(), 0);
    node->SetPropertyNumber(TB8GpsQMOProxy::piLineStyle, 12);
    EXPECT_EQ(node->GetLineStyle(), 8);
    node->SetPropertyNumber(TB8GpsQMOProxy::piFillStyle, 130);
    EXPECT_EQ(node->GetFillStyle(), 2);
    EXPECT_EQ(node->GetPropertyString(TB8GpsQMOProxy::piPointProjection), "gppWGS84");
    EXPECT_EQ(node->GetPropertyString(TB8GpsQMOProxy::piStartScale), "0.00000000");
}

// A stored node holding a projection code the node does not know reads as WGS84.
TEST(GpsData, StoredUnknownProjectionReadsAsWGS84)
{
    auto node = NewItem<TB8GpsQMOProxy>();
    // The code is changed in the packed bytes because the property setter would turn a 7 into 0
    // before it could be stored.
    std::vector<uint8_t> packed = PackItem(node.get(), true, false);
    // Patch the stored GPP value (a 16-bit number after its tag) to 7.
    const std::string tag = "GPP";
    auto at = std::search(packed.begin(), packed.end(), tag.begin(), tag.end());
    ASSERT_NE(at, packed.end());
    // The value starts seven bytes after the start of the tag: three letters and four bytes
    // between them and the number. Only its low byte is overwritten.
    const size_t value = static_cast<size_t>(at - packed.begin()) + tag.size() + 4;
    packed[value] = 7;
    auto loaded = NewItem<TB8GpsQMOProxy>();
    UnpackItem(loaded.get(), packed.data(), packed.size(), false, true, nullptr, false);
    EXPECT_EQ(loaded->GetPointProjection(), 0);
}

TEST(GpsData, StreamRoundTrip)
{
    auto node = NewItem<TB8GpsQMOProxy>();
    node->SetLineColor(0x123456);
    node->SetTextFont("Liberation Sans");
    node->SetPointProjection(gppNZGD49);
    node->AddWaypoint("Summit", Fix(-41.0, 174.0), false);
    node->AddPoint(Fix(-41.1, 174.1), "", false);
    const std::vector<uint8_t> packed = PackItem(node.get(), false, false);
    auto loaded = NewItem<TB8GpsQMOProxy>();
    UnpackItem(loaded.get(), packed.data(), packed.size(), false, true, nullptr, false);
    EXPECT_EQ(loaded->GetLineColor(), 0x123456);
    EXPECT_EQ(loaded->GetTextFont(), "Liberation Sans");
    EXPECT_EQ(loaded->GetPointProjection(), gppNZGD49);
    ASSERT_EQ(loaded->GetPointCount(), 2);
    EXPECT_EQ(loaded->GetWaypointName(0), "Summit");
    EXPECT_EQ(loaded->GetBounds(), node->GetBounds());
    int32_t a = 0, b = 0;
    const uint8_t* pa = node->GetGpsData(a);
    const uint8_t* pb = loaded->GetGpsData(b);
    // The lengths have to match before memcmp runs, or it would read past the end of the shorter
    // block.
    ASSERT_EQ(a, b);
    EXPECT_EQ(std::memcmp(pa, pb, static_cast<size_t>(a)), 0);
}

// One fix written out by hand: x 1000, y -2, latitude -41.25, longitude
// 174.5, altitude 12.5, speed 3.25, heading 270, time 45000.5, name 7, icon 3.
TEST(GpsData, AFixHasEachFieldAtItsOffset)
{
    // All numbers are stored low byte first and without padding. The time starts at offset 36,
    // which is no multiple of 8, so the fields must be read by offset and not through an ordinary
    // struct laid over the bytes.
    const uint8_t bytes[52] = {
        0xE8, 0x03, 0x00, 0x00, 0xFE, 0xFF, 0xFF, 0xFF,                          // x, y
        0x00, 0x00, 0x00, 0x00, 0x00, 0xA0, 0x44, 0xC0,                          // latitude
        0x00, 0x00, 0x00, 0x00, 0x00, 0xD0, 0x65, 0x40,                          // longitude
        0x00, 0x00, 0x48, 0x41, 0x00, 0x00, 0x50, 0x40, 0x00, 0x00, 0x87, 0x43,  // altitude, speed, heading
        0x00, 0x00, 0x00, 0x00, 0x10, 0xF9, 0xE5, 0x40,                          // time
        0x07, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,                          // name index, icon
    };
    const TB8GpsPointRecord r = ReadGpsPoint(bytes);
    EXPECT_EQ(r.X, 1000);
    EXPECT_EQ(r.Y, -2);
    EXPECT_EQ(r.Latitude, -41.25);
    EXPECT_EQ(r.Longitude, 174.5);
    EXPECT_EQ(r.Altitude, 12.5f);
    EXPECT_EQ(r.Speed, 3.25f);
    EXPECT_EQ(r.Heading, 270.0f);
    EXPECT_EQ(r.Time, 45000.5);
    EXPECT_EQ(r.NameIndex, 7);
    EXPECT_EQ(r.Icon, 3);
    uint8_t written[52];
    // The expected bytes hold no CC, so a byte that WriteGpsPoint leaves out shows up as a
    // difference.
    std::memset(written, 0xCC, sizeof written);
    WriteGpsPoint(written, r);
    EXPECT_EQ(std::memcmp(written, bytes, sizeof bytes), 0);
}

// A damaged GPS block is refused whole and the stored points stay.
TEST(GpsData, DamagedBlocksAreRefused)
{
    auto source = NewItem<TB8GpsQMOProxy>();
    source->AddPoint(Fix(-41.0, 174.0), "", false);
    source->AddPoint(Fix(-41.1, 174.1), "", false);
    int32_t used = 0;
    const uint8_t* p = source->GetGpsData(used);
    // Two points make 65 + 2 * 52 = 169 bytes. The tag starts at offset 0, the size is at 4 and
    // the count at 56; the rows below change these.
    const std::vector<uint8_t> good(p, p + used);

    // Each row spoils one thing. For the count of 3 the size field is raised to 221 as well, so
    // that the header agrees with itself and only the real length of 169 gives it away. The huge
    // count times 52 does not fit in 32 bits, so it must not slip through by wrapping.
    struct Row {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    } rows[] = {
        {"shorter than the header", [](std::vector<uint8_t>& b) { b.resize(64); }},
        {"only the tag", [](std::vector<uint8_t>& b) { b.resize(5); }},
        {"another tag", [](std::vector<uint8_t>& b) { b[0] = 28; }},
        {"count beyond the data", [](std::vector<uint8_t>& b) { b[56] = 3; WriteBlockUInt32(b.data() + 4, 65 + 3 * 52); }},
        {"size field off", [](std::vector<uint8_t>& b) { WriteBlockUInt32(b.data() + 4, 65 + 52); }},
        {"records cut", [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }},
        {"huge count", [](std::vector<uint8_t>& b) { WriteBlockUInt32(b.data() + 56, 0x7FFFFFFF); }},
    };
    for (const Row& row : rows) {
        auto node = NewItem<TB8GpsQMOProxy>();
        // One point here against two in the source: a count of 2 afterwards would mean the damaged
        // block was taken.
        node->AddPoint(Fix(-40.0, 175.0), "", false);
        std::vector<uint8_t> bad = good;
        row.damage(bad);
        EXPECT_FALSE(CheckGpsDataBlock(bad.data(), bad.size()).empty()) << row.what;
        node->SetPropertyBinary(TB8GpsQMOProxy::piGpsData, static_cast<int32_t>(bad.size()), bad.data());
        EXPECT_EQ(node->GetPointCount(), 1) << row.what;
    }
    auto node = NewItem<TB8GpsQMOProxy>();
    EXPECT_TRUE(node->SetGpsData(static_cast<int32_t>(good.size()), good.data()));
    EXPECT_EQ(node->GetPointCount(), 2);
    // More room than used is fine: it becomes the capacity.
    std::vector<uint8_t> roomy = good;
    // Room for ten more records, 169 + 520 = 689 bytes. The count in the header still says 2, so
    // the extra bytes are not read as points.
    roomy.resize(good.size() + 52 * 10);
    EXPECT_TRUE(node->SetGpsData(static_cast<int32_t>(roomy.size()), roomy.data()));
    EXPECT_EQ(node->GetCapacity(), static_cast<int32_t>(roomy.size()));
    node->AddPoint(Fix(-41.2, 174.2), "", false);
    EXPECT_EQ(node->GetPointCount(), 3);
}

TEST(GpsData, MakeMapDataByKind)
{
    auto node = NewItem<TB8GpsQMOProxy>();
    EXPECT_TRUE(node->MakeMapData(2).empty()); // no points
    node->AddWaypoint("A", Fix(-41.0, 174.0), false);
    node->AddWaypoint("BB", Fix(-41.1, 174.1), false);
    node->AddWaypoint("CCC", Fix(-41.2, 174.2), false);
    node->SetPointProjection(gppNZGD49);
    // The longitude lies between -176.5 and 0, so this fourth point has no native position. It is
    // left out of every block below, which is why they are sized for three.
    node->AddPoint(Fix(-44.0, -176.3), "", false); // beyond the shift: no native position
    EXPECT_TRUE(node->MakeMapData(4).empty());

    const TQMOBlock line = node->MakeMapData(2);
    ASSERT_TRUE(IsMapDataBlockValid(line.data(), line.size()));
    // The whole track is one object with 8 bytes per vertex: 64 + 24 = 88.
    EXPECT_EQ(line.size(), 64u + 8 * 3);
    EXPECT_EQ(GetMapObjectCount(line.data()), 1);
    EXPECT_EQ(GetMapObjectKind(line.data(), 1), mokPolyline);
    EXPECT_EQ(GetMapDataBlockBounds(line.data()), node->GetBounds());

    const TQMOBlock texts = node->MakeMapData(5);
    ASSERT_TRUE(IsMapDataBlockValid(texts.data(), texts.size()));
    // Each point becomes an object of its own with an entry of 44 bytes. The 6 is the total length
    // of the names, 1 + 2 + 3, without terminators.
    EXPECT_EQ(texts.size(), 32u + 44 * 3 + 6);
    ASSERT_EQ(GetMapObjectCount(texts.data()), 3);
    const char* names[] = {"A", "BB", "CCC"};
    // Map objects are counted from 1, the array of names from 0.
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(GetMapObjectKind(texts.data(), i), mokTextPoint);
        EXPECT_EQ(GetMapObjectText(texts.data(), i), names[i - 1]);
        const uint8_t* e = GetMapObjectEntry(texts.data(), i);
        const TRect b = GetMapObjectBounds(e);
        EXPECT_EQ(WorldRectWidth(b), 1000);
        EXPECT_EQ(WorldRectHeight(b), 1000);
        EXPECT_EQ(ReadBlockUInt32(e + 28), 1u); // the fix's icon
        const uint8_t* d = GetMapObjectData(texts.data(), i);
        EXPECT_EQ(d[8], 4);
        EXPECT_EQ(d[9], 255);
    }
    // Kind 6 also makes text objects, but their boxes have no width and they carry no icon.
    const TQMOBlock stretched = node->MakeMapData(6);
    ASSERT_TRUE(IsMapDataBlockValid(stretched.data(), stretched.size()));
    const TRect b = GetMapObjectBounds(GetMapObjectEntry(stretched.data(), 1));
    EXPECT_EQ(WorldRectWidth(b), 0);
    EXPECT_EQ(WorldRectHeight(b), 1000);
    EXPECT_EQ(ReadBlockUInt32(GetMapObjectEntry(stretched.data(), 1) + 28), 0u);
}

// One text point per fix cannot say more than 65535 objects: none is made
// rather than a block whose count wrapped.
TEST(GpsData, TooManyPointsForTextObjectsGiveNone)
{
    auto node = NewItem<TB8GpsQMOProxy>();
    // 65536 is one more than a 16-bit count can hold. The two steps keep the points apart within a
    // tenth of a degree: i % 1000 moves the latitude, i / 1000 the longitude.
    for (int i = 0; i < 65536; ++i)
        node->AddPoint(Fix(-41.0 - (i % 1000) * 0.0001, 174.0 + (i / 1000) * 0.0001), "", false);
    EXPECT_TRUE(node->MakeMapData(5).empty());
    EXPECT_TRUE(node->MakeMapData(6).empty());
    // The limit is on objects, not on vertices: the line is a single object however many points it
    // has.
    const TQMOBlock line = node->MakeMapData(2);
    EXPECT_TRUE(IsMapDataBlockValid(line.data(), line.size()));
    // One point less gives 65535, the largest count that is still allowed.
    node->DeletePoint(0, false);
    const TQMOBlock texts = node->MakeMapData(5);
    ASSERT_TRUE(IsMapDataBlockValid(texts.data(), texts.size()));
    EXPECT_EQ(GetMapObjectCount(texts.data()), 65535);
}

TEST(GpsData, AddMapDataTakesVerticesAndTexts)
{
    testsupport::MOBlockBuilder lines;
    lines.Points(mokPolyline, {{16000000, 54000000}, {16001000, 54001000}, {16002000, 54000500}});
    auto track = NewItem<TB8GpsQMOProxy>();
    // Returns the number of points added. The kind follows from the objects: vertices of a line
    // make a track, text points make a route.
    EXPECT_EQ(track->AddMapData(lines.Build()), 3);
    EXPECT_EQ(track->GetDataKind(), gdkTrack);
    TB8GpsPointRecord r;
    ASSERT_TRUE(track->GetPoint(0, r));
    // One decimetre of leeway, because the position is converted to degrees and back and rounded
    // on the way.
    EXPECT_NEAR(r.X, 16000000, 1);
    EXPECT_NEAR(r.Y, 54000000, 1);

    testsupport::MOBlockBuilder texts;
    texts.TextPoint({16000000, 54000000}, "Hut", 9);
    texts.TextPoint({16005000, 54005000}, "Tarn", 0);
    auto route = NewItem<TB8GpsQMOProxy>();
    EXPECT_EQ(route->AddMapData(texts.Build()), 2);
    EXPECT_EQ(route->GetDataKind(), gdkRoute);
    ASSERT_TRUE(route->GetPoint(0, r));
    EXPECT_EQ(route->GetWaypointName(r.NameIndex), "Hut");
    EXPECT_EQ(r.Icon, 9);
    ASSERT_TRUE(route->GetPoint(1, r));
    // A text object with icon 0 gets the default icon, 1.
    EXPECT_EQ(r.Icon, 1); // no icon

    TQMOBlock damaged = lines.Build();
    // The size field now claims 8 bytes more than the block has, so the block is refused and
    // nothing is added.
    WriteBlockUInt32(damaged.data() + 4, static_cast<uint32_t>(damaged.size() + 8));
    EXPECT_EQ(track->AddMapData(damaged), 0);
}

TEST(GpsTree, FoldersAndCounts)
{
    auto root = NewItem<TB8GpsQMORoot>();
    TB8GpsQMOProxyFolder* live = FindOrCreateGpsFolder(root.get(), "Live Tracks");
    ASSERT_NE(live, nullptr);
    // The name is matched in any letter case, so the second call finds the folder and does not
    // make another.
    EXPECT_EQ(FindOrCreateGpsFolder(root.get(), "live tracks"), live);
    auto* node = dynamic_cast<TB8GpsQMOProxy*>(live->AddChildOfClass(&TB8GpsQMOProxy::StaticClass()));
    ASSERT_NE(node, nullptr);
    node->AddPoint(Fix(-41, 174), "", false);
    node->AddPoint(Fix(-41.1, 174), "", false);
    auto* top = dynamic_cast<TB8GpsQMOProxy*>(root->AddChildOfClass(&TB8GpsQMOProxy::StaticClass()));
    top->AddPoint(Fix(-41, 174), "", false);
    // Two points in the folder and one directly below the root: the count goes down into folders.
    EXPECT_EQ(CountGpsPoints(root.get()), 3);
    root->SetLastConnectionState(5);
    // A state beyond the known range is held at 2.
    EXPECT_EQ(root->GetLastConnectionState(), 2);
}

TEST(GpsData, AppendToCollection)
{
    auto node = NewItem<TB8GpsQMOProxy>();
    auto layer = NewItem<TQCBaseMO>();
    EXPECT_EQ(node->AppendToCollection(layer.get(), 2), 0); // no points
    node->AddWaypoint("A", Fix(-41.0, 174.0), false);
    node->AddWaypoint("B", Fix(-41.1, 174.1), false);
    // Nothing is appended for a kind that makes no map data, nor without a layer; both give 0, as
    // does a node without points.
    EXPECT_EQ(node->AppendToCollection(layer.get(), 4), 0);
    EXPECT_EQ(node->AppendToCollection(nullptr, 2), 0);
    EXPECT_EQ(node->AppendToCollection(layer.get(), 2), 1);
    // Returns the number of objects added: one for the whole line, then one for each point as
    // text. The layer keeps what it had, so it ends with three, and the last one is the text of
    // the second waypoint.
    EXPECT_EQ(node->AppendToCollection(layer.get(), 5), 2);
    EXPECT_EQ(layer->GetObjectCount(), 3);
    EXPECT_EQ(GetMapObjectText(layer->GetBlock(), 3), "B");
}
