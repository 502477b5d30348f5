// The product's declination calculator: "Brakon.mdc" found through the file
// locator and read once as a binary model file; without it no declination.
#include "mapdata/coords/B8ControlerMDCalculator.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "foundation/base/QSError.h"
#include "mapdata/coords/tests/support/IGRFCoefficients.h"
#include "mapdata/modules/tests/support/ModulesTestLocator.h"
#include "platform/core/Files.h"
#include "platform/core/tests/support/TempDir.h"

using testsupport::TempDir;

namespace {

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class MDCalculatorTest : public ::testing::Test {
protected:
    TempDir Dir;
    std::vector<uint8_t> Image; // the binary model of the published coefficients

    void SetUp() override {
        testsupport::ModulesTestLocator::Install(Dir / "user/", Dir / "app/");
        TIGRFQMagneticDeclinationCalculator::ReleaseInstance();
        // The image made by the plain calculator from the text layout.
        const std::string text = kIgrf13();
        WriteBytes(Dir / "igrf.cof", {text.begin(), text.end()});
        auto* plain = TIGRFQMagneticDeclinationCalculator::Instance();
        EXPECT_TRUE(plain->LoadModels(Dir / "igrf.cof", false));
        Image = plain->Image();
        TIGRFQMagneticDeclinationCalculator::ReleaseInstance();
    }
    void TearDown() override {
        TIGRFQMagneticDeclinationCalculator::ReleaseInstance();
        delete TQControlerIO::AccessInstance(0);
        TQControlerIO::AccessInstance(2);
    }
    static std::string kIgrf13() { return testsupport::kIgrf13; }
};

TEST_F(MDCalculatorTest, ModelFileFoundThroughTheLocatorAndReadOnce) {
    WriteBytes(Dir / "app/Brakon.mdc", Image);
    TB8ControlerMDCalculator* calc = TB8ControlerMDCalculator::Instance();
    EXPECT_EQ(TIGRFQMagneticDeclinationCalculator::Instance(), calc);
    EXPECT_FALSE(calc->GetLoaded());
    ASSERT_TRUE(calc->EnsureModelsLoaded());
    EXPECT_TRUE(calc->GetLoaded());
    EXPECT_EQ(calc->Image(), Image);
    double d, i, f;
    calc->ComputeField(2022.5, -41.29, 174.78, 0, d, i, f);
    EXPECT_EQ(calc->Declination(-41.29, 174.78, 2022.5), d);
    EXPECT_NE(d, cNoDeclination);
    // Read once: a later damage to the file changes nothing.
    WriteBytes(Dir / "app/Brakon.mdc", {1, 2, 3});
    EXPECT_TRUE(calc->EnsureModelsLoaded());
    EXPECT_EQ(calc->Image(), Image);
}

TEST_F(MDCalculatorTest, WithoutTheFileNoDeclinationAndNoSecondLook) {
    TB8ControlerMDCalculator* calc = TB8ControlerMDCalculator::Instance();
    EXPECT_FALSE(calc->EnsureModelsLoaded());
    EXPECT_EQ(calc->Declination(-41.29, 174.78), cNoDeclination);
    WriteBytes(Dir / "user/Brakon.mdc", Image); // appears later in the run
    EXPECT_FALSE(calc->EnsureModelsLoaded());
    EXPECT_EQ(calc->Declination(-41.29, 174.78), cNoDeclination);
}

TEST_F(MDCalculatorTest, DamagedOrTextFilesGiveNoModels) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> cut(Image.begin(), Image.end() - 1);
    const std::string text = kIgrf13();
    for (const Case& c : {Case{"cut short", cut}, Case{"the text layout", {text.begin(), text.end()}}}) {
        WriteBytes(Dir / "app/Brakon.mdc", c.bytes);
        TIGRFQMagneticDeclinationCalculator::ReleaseInstance();
        TB8ControlerMDCalculator* calc = TB8ControlerMDCalculator::Instance();
        EXPECT_FALSE(calc->EnsureModelsLoaded()) << c.what;
        EXPECT_EQ(calc->Declination(-41.29, 174.78), cNoDeclination) << c.what;
    }
}

TEST_F(MDCalculatorTest, LoadedFlagFollowsEveryLoad) {
    TB8ControlerMDCalculator* calc = TB8ControlerMDCalculator::Instance();
    ASSERT_TRUE(calc->LoadModels(Dir / "igrf.cof", false));
    EXPECT_TRUE(calc->GetLoaded());
    EXPECT_NE(calc->Declination(-41.29, 174.78, 2021), cNoDeclination);
    EXPECT_FALSE(calc->LoadModels(Dir / "missing.mdc", true));
    EXPECT_FALSE(calc->GetLoaded());
    EXPECT_EQ(calc->Declination(-41.29, 174.78, 2021), cNoDeclination);
}

TEST_F(MDCalculatorTest, PlainCalculatorMadeFirstIsRefused) {
    TIGRFQMagneticDeclinationCalculator::Instance();
    EXPECT_THROW(TB8ControlerMDCalculator::Instance(), EQSError);
}

} // namespace
