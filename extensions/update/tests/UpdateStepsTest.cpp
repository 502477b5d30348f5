// The main window's update steps as the updater installs them, run in the
// window's order on a first start: the state file is made from the
// machine-wide values, a finished package installs, the handlers register,
// the check runs without blocking, and closing stops the downloader.
#include <gtest/gtest.h>

#include <filesystem>

#include "extensions/update/B8FileVersions.h"
#include "extensions/update/B8UpdateControler.h"
#include "extensions/update/B8UpdateInstall.h"
#include "extensions/update/B8UpdateState.h"
#include "extensions/update/tests/support/UpdateFixture.h"
#include "foundation/app/B8ControlerMsg.h"
#include "platform/core/Files.h"
#include "platform/core/Registry.h"
#include "shell/mainwindow/B8GuiMainFm.h"

namespace fs = std::filesystem;
using namespace updatetest;

TEST(UpdateSteps, FirstStartRunsTheStepsInTheWindowsOrder) {
    Scratch dir;
    platform::SetRegistryFile(platform::NativePath(dir / "registry.txt"));
    LocatorScope locator(dir.Path.string());
    SigningKey key;
    ASSERT_TRUE(key.Made());
    const std::string updatesKey = "Software\\Brakon\\Updates\\";
    platform::RegKey machine;
    ASSERT_EQ(platform::RegCreateKey(platform::RegRoot::LocalMachine, updatesKey, machine), platform::kRegOk);
    platform::RegSetValue(machine, "P4", platform::REG_DWORD, std::string("\x05\x00\x00\x00", 4));
    {
        platform::Registry user;
        ASSERT_TRUE(user.OpenKey(updatesKey, true));
        user.WriteString("Server Key", key.PublicPem);
        user.WriteString("Server CA File", dir / "ca.pem");
    }
    // A package of the last run waits; one the machine-wide values call installed goes.
    const std::string updates = dir / "Updates/";
    const std::string text = "<PackageStart>\nPackageID: 9\nPackageVersion: 1.00\n<PackageFileStart>\nFileID: 1000\n"
                             "FileSaveTarget: Tramping.bmb\nFileSHA256: " + Sha256Hex("book") +
                             "\n<PackageFileEnd>\n<PackageEnd>\n";
    WriteFile(updates + "UF_0009_0100/UF_1000_0100_Tramping.bmb", "book");
    WriteFile(updates + "UF_0009_0100/BrakonPackageInfo.txt", key.Sign(text));
    fs::create_directories(updates + "UF_0004_0005");

    InstallUpdateServices();
    TB8MainFormSubsystemSteps& steps = MainFormSubsystemSteps();
    ASSERT_TRUE(steps.OpenUpdateState && steps.InstallDownloadedPackages && steps.RegisterUpdateHandlers &&
                steps.CheckForUpdates && steps.StopDownloader);
    steps.OpenUpdateState(updatesKey, updates + "BrakonUpdate.ini", false);
    EXPECT_TRUE(fs::exists(updates + "BrakonUpdate.ini"));
    steps.InstallDownloadedPackages();
    steps.RegisterUpdateHandlers();
    steps.CheckForUpdates();
    steps.StopDownloader();

    EXPECT_EQ(ReadFile(dir / "App/MapBooks/Tramping.bmb"), "book");
    EXPECT_FALSE(fs::exists(updates + "UF_0004_0005"));
    TB8ControlerUpdate* u = TB8ControlerUpdate::AccessInstance(0);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->InstallationId.size(), 36u);  // made once, kept in the settings
    EXPECT_EQ(u->CaFile, dir / "ca.pem");
    std::vector<std::string> lines;
    std::string error;
    ASSERT_TRUE(u->ReadLog(nullptr, lines, error)) << error;
    // Both installations (in the folder's listing order) come before the check.
    std::vector<std::string> order;
    for (const std::string& l : lines)
        for (const char* step : {"Package already installed", "Processed update package 9", "No update server is set"})
            if (l.find(step) != std::string::npos) order.push_back(step);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[2], "No update server is set");
    // The handlers answer the bus: a package request queues its folder.
    TB8ControlerMsg::Instance()->PostText(nullptr, "6|100", {msgUpdatePackageRequest});
    EXPECT_TRUE(fs::is_directory(updates + "UD_0006_0100"));
    u->StopDownloader(true);
    TB8ControlerUpdate::ReleaseInstance();
    TB8ControlerFileVersions::ReleaseInstance();
    TB8ControlerIniFileUpdate::ReleaseInstance();
    platform::SetRegistryFile("");
}
