// The grid-shift and magnetic-model files open under a folder or file name
// beyond ASCII, as the program holds it ("Café data").
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "mapdata/coords/QGridShiftNTv2.h"
#include "mapdata/coords/QIGRFDeclination.h"
#include "mapdata/coords/tests/support/IGRFCoefficients.h"
#include "mapdata/coords/tests/support/NTv2Builder.h"
#include "platform/core/tests/support/NativeNames.h"
#include "platform/core/tests/support/TempDir.h"

// Each row pairs a file's bytes with a loader that reports success, so both formats go through the
// same steps: write under the accented name, check the name on disk, load.
TEST(CoordinateFilesAccentedName, GridsAndModelsLoadUnderTheProgramsName) {
    struct Row {
        const char* kind;
        std::string bytes;
        std::function<bool(const std::string&)> load;
    };
    const std::vector<uint8_t> grid = testsupport::BuildNTv2(testsupport::NTv2Spec{});
    const Row rows[] = {
        {"NTv2 grid", std::string(grid.begin(), grid.end()),
         [](const std::string& f) {
             TQGridShiftNTv2 g;
             // Checking the column count as well as the status shows that the grid's contents were
             // read.
             return LoadGridFile(g, f, false) == gsOK && g.Columns == 8;
         }},
        {"IGRF models", testsupport::kIgrf13,
         [](const std::string& f) {
             const bool ok = TIGRFQMagneticDeclinationCalculator::Instance()->LoadModels(f, false);
             // Drops the shared calculator so its models do not carry over into other tests; the
             // result is saved first.
             TIGRFQMagneticDeclinationCalculator::ReleaseInstance();
             return ok;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        testsupport::TempDir dir;
        const std::string file = dir / (testsupport::kAccentedName + ".dat");
        testsupport::WriteFile(file, row.bytes);
        // Stops here if the disk holds another name, since a successful load would then say
        // nothing about accented names.
        ASSERT_EQ(testsupport::NativeNames(dir.Path()), std::set<std::string>{testsupport::kAccentedNative + ".dat"});
        EXPECT_TRUE(row.load(file));
    }
}
