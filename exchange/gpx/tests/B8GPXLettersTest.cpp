// Letters beyond Windows-1252 through GPX: names read from a file, written
// again and read by gpsbabel as the real letters, under file and folder
// names with such letters, and through gpsbabel conversions.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "exchange/gpsbabel/QSGPSBabelWrapper.h"
#include "exchange/gpx/B8ControlerGPXConverter.h"
#include "exchange/gpx/B8GPXReader.h"
#include "exchange/gpx/B8GPXWriter.h"
#include "exchange/gpx/B8GuiGPXForms.h"
#include "exchange/gpx/tests/support/GpxFixtures.h"
#include "exchange/shapefiles/tests/support/ShapefileTools.h"
#include "exchange/tests/support/ExchangeFiles.h"
#include "foundation/objects/QCContainer.h"
#include "foundation/objects/QCItem.h"
#include "foundation/objects/QUniqueID.h"
#include "mapdata/trees/B8GpsData.h"
#include "platform/core/CodePage.h"
#include "platform/core/tests/support/NativeNames.h"

using namespace testsupport;

namespace {

// Names as the file spells them (UTF-8); the last one Windows-1252 holds.
const char* const kGpxLetterNames[] = {"T\xC5\x8Dtara Flat", "Whang\xC4\x81rei", "\xE6\x97\xA5\xE6\x9C\xAC",
                                       "M\xC4\x81ngere Bridge", "Caf\xC3\xA9 & <Hut>"};

std::string XmlEscaped(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '&' ? std::string("&amp;") : c == '<' ? std::string("&lt;") : c == '>' ? "&gt;" : std::string(1, c);
    return out;
}

// A waypoint, a route with a point and a track for each name, each with a
// description and a comment holding the name too.
std::string LettersGpx()
{
    std::string wpts, rtes, trks;
    double lat = -41.1;
    for (const char* n : kGpxLetterNames) {
        const std::string x = XmlEscaped(n);
        const std::string at = "lat=\"" + std::to_string(lat) + "\" lon=\"174.5\"";
        wpts += "<wpt " + at + "><name>" + x + "</name><cmt>" + x + "</cmt><desc>" + x + "</desc></wpt>\n";
        rtes += "<rte><name>" + x + "</name><desc>" + x + "</desc><rtept " + at + "><name>" + x +
                "</name></rtept></rte>\n";
        trks += "<trk><name>" + x + "</name><cmt>" + x + "</cmt><trkseg><trkpt " + at + "/><trkpt lat=\"" +
                std::to_string(lat - 0.01) + "\" lon=\"174.51\"/></trkseg></trk>\n";
        lat -= 0.1;
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"test\" "
           "xmlns=\"http://www.topografix.com/GPX/1/1\">\n" +
           wpts + rtes + trks + "</gpx>\n";
}

std::vector<std::string> NodeAndPointNames(TQC& folder)
{
    std::vector<std::string> names;
    for (int i = 0; i < folder.GetChildCount(); ++i) {
        auto* node = dynamic_cast<TB8GpsQMOProxy*>(folder.GetChild(i));
        if (!node)
            continue;
        names.push_back("node " + node->GetDisplayName());
        for (int p = 0; p < node->GetPointCount(); ++p) {
            TB8GpsPointRecord r;
            if (node->GetPoint(p, r) && r.NameIndex >= 0)
                names.push_back("point " + node->GetWaypointName(r.NameIndex));
        }
    }
    return names;
}

class GPXLetters : public ::testing::Test {
protected:
    void TearDown() override
    {
        TB8ControlerGPXConverter::ReleaseInstance();
        TQUniqueIDManager::ReleaseInstance();
    }
    NewZealandTime Zone;
    ScratchFolder Dir;
};

// A GPX file named and foldered with such letters is imported into a GPS
// folder: each waypoint, route and track keeps its name letter for letter;
// exported under another such name, gpsbabel reads every name as the real
// letters, and the program reads its own file back to the same names.
TEST_F(GPXLetters, NamesSurviveImportExportAndGpsbabel)
{
    ASSERT_TRUE(ToolFound("gpsbabel")) << "install gpsbabel";
    const std::string folder = platform::FromNativePath(Dir / "\xC5\x8Ctaki");
    ASSERT_TRUE(platform::ForceDirectories(folder));
    const std::string in = folder + "/" + platform::FromNativePath("\xE6\x97\xA5\xE6\x9C\xAC.gpx");
    std::ofstream(platform::NativePath(in), std::ios::binary) << LettersGpx();

    auto* converter = TB8ControlerGPXConverter::Instance();
    converter->SymbolNames = nullptr;
    auto imported = NewItem<TB8GpsQMOProxyFolder>();
    std::string error;
    ASSERT_TRUE(converter->ReadGPXFile(imported.get(), in, error)) << error;
    const std::vector<std::string> names = NodeAndPointNames(*imported);
    for (const char* n : kGpxLetterNames) {
        const std::string held = platform::FromNativePath(n);
        EXPECT_EQ(platform::Cp1252ToUtf8(held), n);
        EXPECT_EQ(std::count(names.begin(), names.end(), "point " + held), 2) << n; // waypoint and route point
        EXPECT_EQ(std::count(names.begin(), names.end(), "node " + held), 2) << n;  // route and track
    }

    TB8GPXExportSettings settings;
    settings.FileName = folder + "/" + platform::FromNativePath("T\xC4\x81maki Makaurau.gpx");
    ASSERT_TRUE(converter->WriteGPXFile(imported.get(), settings, error)) << error;
    EXPECT_EQ(NativeNames(folder),
              (std::set<std::string>{"\xE6\x97\xA5\xE6\x9C\xAC.gpx", "T\xC4\x81maki Makaurau.gpx"}));
    const std::string native = platform::NativePath(settings.FileName);
    int rc = -1;
    EXPECT_EQ(RunTool("xmllint --noout '" + native + "' && echo ok", &rc), "ok\n");
    // GPX 1.1 on its root, as GDAL reads it without a warning.
    EXPECT_NE(RunTool("head -c 200 '" + native + "'", &rc)
                  .find("<gpx version=\"1.1\" creator=\"Brakon\" xmlns=\"http://www.topografix.com/GPX/1/1\">"),
              std::string::npos);
    const std::string ogr = RunTool("ogrinfo -ro -al -so '" + native + "' 2>&1", &rc);
    EXPECT_EQ(rc, 0) << ogr;
    EXPECT_EQ(ogr.find("Warning"), std::string::npos) << ogr;
    EXPECT_NE(ogr.find("Feature Count"), std::string::npos) << ogr;
    for (const char* what : {"-w", "-r", "-t"}) {
        const std::string csv = RunTool(std::string("gpsbabel ") + what + " -i gpx -f '" + native +
                                            "' -o unicsv,fields=name -F -",
                                        &rc);
        ASSERT_EQ(rc, 0) << what;
        if (std::string(what) != "-t") // gpsbabel lists track points without names
            for (const char* n : kGpxLetterNames)
                EXPECT_NE(csv.find(std::string(n).substr(0, 4)), std::string::npos) << what << " " << n << "\n" << csv;
    }
    const std::string gpx = RunTool("gpsbabel -r -t -i gpx -f '" + native + "' -o gpx -F -", &rc);
    for (const char* n : kGpxLetterNames)
        EXPECT_NE(gpx.find("<name>" + XmlEscaped(n) + "</name>"), std::string::npos) << n << "\n" << gpx;

    auto again = NewItem<TB8GpsQMOProxyFolder>();
    ASSERT_TRUE(converter->ReadGPXFile(again.get(), settings.FileName, error)) << error;
    EXPECT_EQ(NodeAndPointNames(*again), names);
}

// gpsbabel runs with an argument vector: file names with such letters reach
// it as their UTF-8 spelling, and its messages naming them come back to the
// program's form.
TEST(GPSBabelLetters, FileNamesReachGpsbabelAndItsMessagesComeBack)
{
    ASSERT_TRUE(platform::FileExists(kRealGPSBabel)) << "install gpsbabel";
    ScratchFolder dir;
    const std::string folder = platform::FromNativePath(dir / "\xC5\x8Ctaki");
    ASSERT_TRUE(platform::ForceDirectories(folder));
    const std::string in = folder + "/" + platform::FromNativePath("Whang\xC4\x81rei.gpx");
    const std::string out = folder + "/" + platform::FromNativePath("\xE6\x97\xA5\xE6\x9C\xAC.kml");
    std::ofstream(platform::NativePath(in), std::ios::binary) << LettersGpx();

    TQSGPSBabelWrapper w;
    w.ExePath = kRealGPSBabel;
    w.ProcessMessages = nullptr;
    TQStringList lines;
    EXPECT_EQ(w.Execute({"-w", "-i", "gpx", "-f", in, "-o", "kml", "-F", out}, lines, 0), 0u) << lines.size();
    EXPECT_EQ(NativeNames(folder),
              (std::set<std::string>{"Whang\xC4\x81rei.gpx", "\xE6\x97\xA5\xE6\x9C\xAC.kml"}));
    EXPECT_NE(ReadText(platform::NativePath(out)).find("<name>T\xC5\x8Dtara Flat</name>"), std::string::npos);

    const std::string missing = folder + "/" + platform::FromNativePath("T\xC4\x81maki Makaurau.gpx");
    lines.clear();
    EXPECT_NE(w.Execute({"-i", "gpx", "-f", missing, "-o", "kml", "-F", out}, lines, 0), 0u);
    std::string all;
    for (const auto& l : lines)
        all += l + "\n";
    EXPECT_NE(all.find(platform::FromNativePath("T\xC4\x81maki Makaurau.gpx")), std::string::npos) << all;
}

// The file name offered for an item keeps letters beyond 1252 whole; the
// characters that no file name may hold go, 1252's own letters stay.
TEST(GPXFileNameLetters, OfferedFileNameKeepsLettersBeyondTheCodePage)
{
    const std::pair<std::string, std::string> rows[] = {
        {platform::FromNativePath("\xC5\x8Ctaki"), platform::FromNativePath("\xC5\x8Ctaki")},
        {platform::FromNativePath("\xE6\x97\xA5\xE6\x9C\xAC: a/b"), platform::FromNativePath("\xE6\x97\xA5\xE6\x9C\xAC a")
                                                                        + "b"},
        {"Caf\xE9 <1>?", "Caf\xE9 1"},
        {"a\x81", "a"},
        {"", ""},
    };
    for (const auto& [name, expected] : rows)
        EXPECT_EQ(ValidGPXFileName(name), expected) << platform::Cp1252ToUtf8(name);
}

} // namespace
