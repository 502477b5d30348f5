// The desktop's secret service through QtKeychain, where none answers (as
// under ctest and CI): the store falls back to memory and the password never
// reaches the registry file.
#include "shell/settings/B8QtKeychainSecretStore.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "foundation/files/QRegistry.h"
#include "platform/core/Registry.h"
#include "shell/settings/tests/support/SettingsFixture.h"

namespace {

// No secret service: a session bus address that leads nowhere.
class NoSecretService : public testsupport::SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS")) savedBus = bus, hadBus = true;
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/brakon-test-bus", 1);
        if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override {
        if (hadBus) setenv("DBUS_SESSION_BUS_ADDRESS", savedBus.c_str(), 1);
        else unsetenv("DBUS_SESSION_BUS_ADDRESS");
        SettingsFixture::TearDown();
    }
    static std::string RegistryText() {
        std::ifstream in(platform::RegistryFile());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string savedBus;
    bool hadBus = false;
    int argc = 1;
    char name[8] = "tests";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
};

TEST_F(NoSecretService, TheStoreFallsBackToMemory) {
    TQtKeychainSecretStore store("Brakon test", 1000);
    store.Write("351425", "pa55-word");
    std::string found;
    EXPECT_TRUE(store.Read("351425", found));
    EXPECT_EQ(found, "pa55-word");
    EXPECT_FALSE(store.UsesService());
    store.Erase("351425");
    EXPECT_FALSE(store.Read("351425", found));
}

TEST_F(NoSecretService, TheProgramInstallsAMemoryStoreAndThePasswordStaysOutOfTheFile) {
    EXPECT_FALSE(InstallDesktopSecretStore());
    EXPECT_NE(dynamic_cast<TB8MemorySecretStore*>(&ProgramSecretStore()), nullptr);
    // A clear value found at start moves into the store; a new one is kept there.
    WriteRegString(HKEY_CURRENT_USER, Key(), "351425", "old-clear-word");
    TB8ControlerSettings* s = Build();
    std::string found;
    EXPECT_TRUE(ProgramSecretStore().Read(cB8ProxyPasswordSecret, found));
    EXPECT_EQ(found, "old-clear-word");
    auto* password = dynamic_cast<TB8ProxyPasswordNode*>(s->FindSetting(351425));
    ASSERT_NE(password, nullptr);
    password->SetPassword("new-secret-word");
    password->FireChange();
    s->SaveToRegistry();
    EXPECT_TRUE(ProgramSecretStore().Read(cB8ProxyPasswordSecret, found));
    EXPECT_EQ(found, "new-secret-word");
    const std::string file = RegistryText();
    EXPECT_FALSE(file.empty());
    EXPECT_EQ(file.find("secret-word"), std::string::npos);
    EXPECT_EQ(file.find("old-clear"), std::string::npos);
}


// A real secret service: run only on the private session bus that
// scripts/with-secret-service.sh starts (a keyring of its own, unlocked).
TEST(RealSecretService, KeepsAndForgetsThePassword) {
    if (!std::getenv("BRAKON_SECRET_SERVICE")) GTEST_SKIP() << "no private secret service";
    int argc = 1;
    char name[] = "tests";
    char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
    TQtKeychainSecretStore store("Brakon test", 5000);
    ASSERT_TRUE(store.Probe("351425"));
    store.Write("351425", "kept-by-the-service");
    EXPECT_TRUE(store.UsesService());
    // A second store reads what the first wrote: it is in the service, not in memory.
    TQtKeychainSecretStore other("Brakon test", 5000);
    std::string found;
    EXPECT_TRUE(other.Read("351425", found));
    EXPECT_EQ(found, "kept-by-the-service");
    store.Erase("351425");
    EXPECT_FALSE(other.Read("351425", found));
    EXPECT_TRUE(other.UsesService());
    EXPECT_TRUE(InstallDesktopSecretStore(5000)); // a loaded test machine may answer slowly
    EXPECT_NE(dynamic_cast<TQtKeychainSecretStore*>(&ProgramSecretStore()), nullptr);
    InstallSecretStore(nullptr);
}

} // namespace
