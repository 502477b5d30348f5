// The one-time import of the user data of an older installation: found
// through the file locator or the local machine's App Paths entry, converted
// from NZMG to NZTM as PROJ does, and marked in the registry so that it runs
// once. A collection that fails to convert is left out whole.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppControl.h"
#include "foundation/files/QRegistry.h"
#include "foundation/files/tests/support/ScratchRegistry.h"
#include "foundation/objects/QObserver.h"
#include "mapdata/coords/B8ControlerDataConversion.h"
#include "mapdata/coords/tests/support/Cs2cs.h"
#include "mapdata/coords/tests/support/NZPoints.h"
#include "mapdata/modules/tests/support/ModulesTestLocator.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"
#include "mapdata/trees/B8Manager.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/tests/support/ManagerStandIns.h"
#include "mapdata/trees/tests/support/TreeFiles.h"
#include "platform/core/Files.h"
#include "platform/core/tests/support/TempDir.h"
#include "mapdata/coords/tests/support/NzGrid.h"

using Points = std::vector<std::pair<double, double>>;
using testsupport::MOBlockBuilder;

using testsupport::RealGrid;

namespace {

const char* const Key = "Software\\Qorvel Software\\Brakon\\";

TPoint Dm(double e, double n)
{
    return {static_cast<int32_t>(std::lround(e * 10)), static_cast<int32_t>(std::lround(n * 10))};
}

int32_t StoredMark() { return RegGetInteger(HKEY_CURRENT_USER, Key, "User Data Reprojected", -1); }

class UserDataImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = std::filesystem::path(dir_.Path()) / "root";
        locator_ = testsupport::ModulesTestLocator::Install((root_ / "user").string() + "/",
                                                           (root_ / "app").string() + "/");
        TB8ControlerDataConversion::ReleaseInstance();
        conversion_ = TB8ControlerDataConversion::Instance();
        if (std::filesystem::exists(RealGrid))
            conversion_->GetReprojector().SetGridFile(RealGrid);
    }
    void TearDown() override
    {
        userRoot_.reset();
        TB8ControlerDataConversion::ReleaseInstance();
        delete TQControlerIO::AccessInstance(0);
        TQControlerIO::AccessInstance(2);
        TQObserverManager::ReleaseInstance();
    }

    // A user tree as an older installation saved it: NZMG points in a
    // folder's shape layer and a second layer of one text point.
    std::string SaveOldTree(const std::string& fileName, const std::vector<TPoint>& line, bool unconvertible = false)
    {
        auto old = NewItem<TB8UserQMORoot>(nullptr, -1, "Shapes & Text");
        auto* folder = dynamic_cast<TQC*>(old->AddChildOfClass(&TB8UserQMOFolder::StaticClass()));
        folder->SetDisplayName("Walks");
        auto* shapes = dynamic_cast<TB8UserQMO*>(folder->AddChildOfClass(&TB8UserQMO::StaticClass()));
        shapes->SetDisplayName("Track");
        const TQMOBlock a = MOBlockBuilder().Points(mokPolyline, line).Build();
        shapes->SetMapData(static_cast<int32_t>(a.size()), a.data());
        auto* text = dynamic_cast<TB8UserQMO*>(folder->AddChildOfClass(&TB8UserTextQMO::StaticClass()));
        text->SetDisplayName("Labels");
        MOBlockBuilder labels;
        labels.TextPoint(line.front(), "Start");
        if (unconvertible)
            labels.Raw(0, {1, 2, 3, 4}); // a kind the conversion cannot take
        const TQMOBlock b = labels.Build();
        text->SetMapData(static_cast<int32_t>(b.size()), b.data());
        std::filesystem::create_directories(std::filesystem::path(fileName).parent_path());
        EXPECT_EQ(testsupport::SaveTree(old.get(), fileName), "");
        return fileName;
    }

    std::string UserFile(const std::string& name) const { return (root_ / "user" / name).string(); }

    testsupport::ScratchRegistry registry_;
    testsupport::TempDir dir_;
    std::filesystem::path root_;
    testsupport::ModulesTestLocator* locator_ = nullptr;
    TB8ControlerDataConversion* conversion_ = nullptr;
    std::unique_ptr<TB8UserQMORoot> userRoot_ = NewItem<TB8UserQMORoot>(nullptr, -1, "Shapes & Text");
};

} // namespace

// The fixture's points go from NZMG to NZTM as `cs2cs EPSG:27200 EPSG:2193`
// takes them, to the decimetre; the tree keeps its folders and names.
TEST_F(UserDataImport, ConvertsAnOlderFileAsProjDoes)
{
    ASSERT_TRUE(std::filesystem::exists(RealGrid)) << RealGrid << " (Debian package proj-data) is missing";
    const Points geo = testsupport::MainlandPoints(200);
    const Points nzmg = testsupport::RunCs2cs("EPSG:4272", "EPSG:27200", geo); // out: E, N
    ASSERT_EQ(nzmg.size(), geo.size());
    std::vector<TPoint> line;
    Points in;
    for (auto [e, n] : nzmg) {
        line.push_back(Dm(e, n));
        in.emplace_back(line.back().X / 10.0, line.back().Y / 10.0);
    }
    const Points ref = testsupport::RunCs2cs("EPSG:27200", "EPSG:2193", in); // out: N, E
    ASSERT_EQ(ref.size(), in.size());
    SaveOldTree(UserFile("Brakon.ume"), line);

    EXPECT_EQ(conversion_->ReprojectUserDataOnce(userRoot_.get(), Key), 4);
    EXPECT_EQ(StoredMark(), 4);
    ASSERT_EQ(userRoot_->GetChildCount(), 1);
    auto* folder = dynamic_cast<TQC*>(userRoot_->GetChild(0));
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->GetDisplayName(), "Walks");
    ASSERT_EQ(folder->GetChildCount(), 2);
    auto* shapes = dynamic_cast<TB8UserQMO*>(folder->GetChild(0));
    auto* labels = dynamic_cast<TB8UserTextQMO*>(folder->GetChild(1));
    ASSERT_TRUE(shapes && labels);
    const auto got = GetMapObjectPointList(shapes->GetBlock(), 1);
    ASSERT_EQ(got.size(), ref.size());
    double worst = 0;
    for (size_t k = 0; k < got.size(); ++k)
        worst = std::max({worst, std::fabs(got[k].X / 10.0 - ref[k].second), std::fabs(got[k].Y / 10.0 - ref[k].first)});
    std::printf("Old-data import NZMG->NZTM worst per axis: %.4f m\n", worst);
    EXPECT_LE(worst, 0.1);
    // The text point moved with the first point of the line.
    const TRect anchor = GetMapObjectBounds(GetMapObjectEntry(labels->GetBlock(), 1));
    EXPECT_LE(std::abs(anchor.Left - got[0].X), 1);
    EXPECT_LE(std::abs(anchor.Top - got[0].Y), 1);

    // Once marked it never runs again.
    userRoot_->ClearChildren();
    EXPECT_EQ(conversion_->ReprojectUserDataOnce(userRoot_.get(), Key), 0);
    EXPECT_EQ(userRoot_->GetChildCount(), 0);
}

// A collection that cannot be converted is left out whole and named in the
// error log; the others are imported, the mark is 4 and the old file is only
// read: no half-converted collection becomes NZTM data.
TEST_F(UserDataImport, FailingCollectionIsLeftOutAndTheRestImported)
{
    TQAppControl* app = TQAppControl::Instance();
    const std::string file = SaveOldTree(UserFile("Brakon.ume"), {{26500000, 64000000}, {26600000, 64100000}}, true);
    std::string before;
    {
        std::ifstream in(file, std::ios::binary);
        before.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_EQ(conversion_->ReprojectUserDataOnce(userRoot_.get(), Key), 4);
    EXPECT_EQ(StoredMark(), 4);
    ASSERT_EQ(userRoot_->GetChildCount(), 1);
    auto* folder = dynamic_cast<TQC*>(userRoot_->GetChild(0));
    ASSERT_NE(folder, nullptr);
    ASSERT_EQ(folder->GetChildCount(), 1);
    EXPECT_EQ(folder->GetChild(0)->GetDisplayName(), "Track");
    const auto errors = app->LogRecords(0);
    ASSERT_EQ(errors.size(), 1u);
    const std::string text = app->LogText(errors[0].id);
    EXPECT_NE(text.find("Labels"), std::string::npos) << text;
    std::string after;
    {
        std::ifstream in(file, std::ios::binary);
        after.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_EQ(after, before);
    // Stored, so it is not tried again.
    EXPECT_EQ(conversion_->ReprojectUserDataOnce(userRoot_.get(), Key), 0);
    TQAppControl::ReleaseInstance();
}

TEST_F(UserDataImport, WhichFileIsTakenAndTheCodeStored)
{
    const std::vector<TPoint> line{{26500000, 64000000}, {26600000, 64100000}};
    const std::filesystem::path installed = root_ / "Programs" / "Brakon";
    std::filesystem::create_directories(installed);
    ASSERT_TRUE(WriteRegString(HKEY_LOCAL_MACHINE, TB8ControlerDataConversion::AppPathsKey, "Path", installed.string()));

    struct Case {
        const char* What;
        std::vector<std::string> Files; // relative to the test's root; "!" first: damaged
        int32_t Mark;                    // stored before the run, 0 none
        int Result;                      // answered
        const char* Loaded;              // the folder name of the imported tree, "" none
    };
    const Case cases[] = {
        {"nothing anywhere", {}, 0, 1, ""},
        {"the current file exists", {"user/TMBrakon.ume", "user/Brakon.ume"}, 0, 1, ""},
        {"marked before: never runs", {"user/Brakon.ume"}, 2, 0, ""},
        {"found by the locator", {"user/Brakon.ume"}, 0, 4, "user/Brakon.ume"},
        {"beside the installation (B4)", {"Programs/Brakon B4/Brakon.ume"}, 0, 4, "Programs/Brakon B4/Brakon.ume"},
        {"beside the installation (B3)", {"Programs/Brakon B3/Brakon.ume"}, 0, 4, "Programs/Brakon B3/Brakon.ume"},
        {"B4 before B3", {"Programs/Brakon B3/Brakon.ume", "Programs/Brakon B4/Brakon.ume"}, 0, 4,
         "Programs/Brakon B4/Brakon.ume"},
        {"a damaged B4 leaves B3 to try", {"!Programs/Brakon B4/Brakon.ume", "Programs/Brakon B3/Brakon.ume"}, 0, 4,
         "Programs/Brakon B3/Brakon.ume"},
        {"the installation's own .umd", {"Programs/Brakon/Brakon.umd"}, 0, 4, "Programs/Brakon/Brakon.umd"},
        {"only damaged files", {"!Programs/Brakon B4/Brakon.ume"}, 0, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        for (const char* sub : {"user", "app", "Programs/Brakon B4", "Programs/Brakon B3"})
            std::filesystem::remove_all(root_ / sub);
        std::filesystem::remove(installed / "Brakon.umd");
        std::filesystem::create_directories(root_ / "user");
        RegWriteValue(HKEY_CURRENT_USER, Key, "User Data Reprojected", REG_DWORD,
                      std::string("\0\0\0\0", 4));
        if (c.Mark)
            WriteRegInteger(HKEY_CURRENT_USER, Key, "User Data Reprojected", c.Mark);
        for (const std::string& f : c.Files) {
            if (f[0] == '!') {
                const auto path = root_ / f.substr(1);
                std::filesystem::create_directories(path.parent_path());
                std::ofstream(path) << "not an item file";
            } else {
                SaveOldTree((root_ / f).string(), line);
                // The saved folder's name tells which file was imported.
                auto check = NewItem<TB8UserQMORoot>(nullptr, -1, "");
                ASSERT_EQ(testsupport::LoadTree(check.get(), (root_ / f).string()), "");
                dynamic_cast<TQC*>(check->GetChild(0))->SetDisplayName(f);
                ASSERT_EQ(testsupport::SaveTree(check.get(), (root_ / f).string()), "");
            }
        }
        userRoot_->ClearChildren();
        EXPECT_EQ(conversion_->ReprojectUserDataOnce(userRoot_.get(), Key), c.Result);
        EXPECT_EQ(StoredMark(), c.Mark ? c.Mark : c.Result);
        if (*c.Loaded) {
            ASSERT_EQ(userRoot_->GetChildCount(), 1);
            EXPECT_EQ(userRoot_->GetChild(0)->GetDisplayName(), c.Loaded);
        } else {
            EXPECT_EQ(userRoot_->GetChildCount(), 0);
        }
    }
}

// Without a saved mark the data manager's user tree is the target, under the
// application's registry key; without a manager nothing runs or is stored.
TEST_F(UserDataImport, RunsOnTheDataManagersTree)
{
    EXPECT_EQ(conversion_->ReprojectUserDataOnce(), 0);
    testsupport::StandInManagerServices services;
    TQCAbsManager* manager = TQCAbsManager::Instance(TB8Manager::New);
    SaveOldTree(UserFile("Brakon.ume"), {{26500000, 64000000}, {26600000, 64100000}});
    EXPECT_EQ(conversion_->ReprojectUserDataOnce(), 4);
    EXPECT_EQ(dynamic_cast<TQC*>(manager->GetRoot(drUserObjects))->GetChildCount(), 1);
    EXPECT_EQ(conversion_->ReprojectUserDataOnce(), 0);
    TQCAbsManager::ReleaseInstance();
    TQAppControl::ReleaseInstance();
    delete TB8ControlerMsg::AccessInstance(0);
    TB8ControlerMsg::AccessInstance(2);
}
