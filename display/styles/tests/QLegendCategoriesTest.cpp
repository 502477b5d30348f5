/*
 * Checks a legend category's default values and number conversions, then sends whole schemes
 * through files. A scheme built in memory is saved, loaded into a new root and read back as one
 * list of visible categories sorted by layer ID. Files with another root class, files cut short
 * and missing files must give no root and an error text.
 */
#include "display/styles/QLegendCategories.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "display/styles/QColorPosList.h"
#include "display/styles/tests/support/SchemeBuilder.h"
#include "foundation/files/QItemFile.h"
#include "mapdata/trees/B8TreeUtils.h"

namespace {

namespace fs = std::filesystem;

// The process id keeps test runs that share the temporary directory from overwriting each other's
// files.
fs::path TempScheme(const std::string& name) {
    return fs::temp_directory_path() / ("brakon_scheme_" + std::to_string(::getpid()) + "_" + name + ".sch");
}

TEST(LegendCategory, DefaultsAndRounding) {
    auto c = NewItem<TQLegendCategory>(nullptr, -1, "c");
    EXPECT_EQ(c->GetPropertyNumber(TQLegendCategory::piLayerID), -1);
    EXPECT_TRUE(c->GetPropertyBoolean(TQLegendCategory::piVisible));
    EXPECT_EQ(c->GetPropertyNumber(TQLegendCategory::piLineColor), 0);
    EXPECT_EQ(c->GetPropertyNumber(TQLegendCategory::piLineWidth), 1);
    EXPECT_EQ(c->GetPropertyNumber(TQLegendCategory::piFillColor), 0xFFFFFF);
    EXPECT_EQ(c->GetPropertyString(TQLegendCategory::piFontName), "Arial");
    EXPECT_EQ(c->GetPropertyNumber(TQLegendCategory::piFontSize), 10);
    EXPECT_EQ(c->GetPropertyNumber(TQLegendCategory::piShowScale), 0.0);
    EXPECT_EQ(c->GetPropertyNumber(TQLegendCategory::piHideScale), 999999.0);
    EXPECT_EQ(c->GetPropertyNumber(TQLegendCategory::piOpacity), 255);
    EXPECT_EQ(c->GetPropertyNumber(TQLegendCategory::piSymbolSize), 8);
    // The category's own indices run from 2 to 23; with 0 and 1 below them that makes 24.
    // Inserting a property in the middle shifts the tag and name checked next.
    EXPECT_EQ(c->ClassType().GetPropertyCount(), 24);
    EXPECT_EQ(c->ClassType().GetPropertyTag(12), "GRC");
    EXPECT_EQ(c->ClassType().GetPropertyName(22), "TextureFileName");
    EXPECT_FALSE(c->ClassType().UsesPersistentIDs());

    struct Case {
        int index;
        long double value;
        long double stored;
    };
    // Opacity is cut, so 200.7 gives 200. Line width and layer ID are rounded to nearest with
    // halves going to the even number: 2.5 gives 2, 3.5 gives 4 and 1003.6 gives 1004. Scales keep
    // their fraction.
    for (Case k : {Case{TQLegendCategory::piOpacity, 200.7L, 200}, Case{TQLegendCategory::piOpacity, 127.9L, 127},
                   Case{TQLegendCategory::piLineWidth, 2.5L, 2}, Case{TQLegendCategory::piLineWidth, 3.5L, 4},
                   Case{TQLegendCategory::piLayerID, 1003.6L, 1004}, Case{TQLegendCategory::piShowScale, 0.25L, 0.25}}) {
        c->SetPropertyNumber(k.index, k.value);
        EXPECT_EQ(c->GetPropertyNumber(k.index), k.stored) << k.index << " " << static_cast<double>(k.value);
    }
}

TEST(LegendScheme, FileRoundTripAppliesAllGroupsByLayer) {
    auto scheme = BuildScheme();
    const fs::path file = TempScheme("two_groups");
    std::string error;
    ASSERT_TRUE(SaveLegendScheme(scheme.get(), file.string(), error)) << error;
    std::unique_ptr<TQLegendCategories> loaded(LoadLegendScheme(file.string(), error));
    // Removed before the assertion, so a failed load leaves no file behind; the loaded scheme no
    // longer needs it.
    fs::remove(file);
    ASSERT_TRUE(loaded) << error;
    ASSERT_EQ(loaded->GetChildCount(), 2);
    const auto cats = VisibleCategoriesByLayer(loaded.get());
    // Four categories were saved and the hidden 77 is left out. 10 comes before 40 although the
    // file lists it later.
    ASSERT_EQ(cats.size(), 3u);
    EXPECT_EQ(cats[0]->LayerID, 10);
    EXPECT_EQ(cats[1]->LayerID, 40);
    EXPECT_EQ(cats[2]->LayerID, 1004);
    EXPECT_TRUE(cats[0]->QuickDraw);
    EXPECT_EQ(cats[1]->LineWidth, 3);
    EXPECT_EQ(cats[1]->LineColor, 0x0000FF);
    EXPECT_EQ(cats[2]->Opacity, 128);
    EXPECT_DOUBLE_EQ(cats[2]->ShowScale, 0.25);
    EXPECT_DOUBLE_EQ(cats[2]->HideScale, 999999.0);
    // The contour ramp text survives and reads back as a ramp.
    TQColorPosList ramp(0x8000, 0xFFFFFF);
    ramp.LoadFromText(cats[2]->GradientColors);
    // The text has stops at 0 and 10000, which recolour the two ends and add none between them.
    EXPECT_EQ(ramp.GetCount(), 2);
    EXPECT_EQ(ramp.ColorAtPosition(0.5), RGBColor(127, 191, 127));
}

TEST(LegendScheme, OtherFilesAreRefused) {
    std::string error;
    // An item file whose root is another class.
    auto group = NewItem<TQLegendGroup>(nullptr, -1, "not a scheme");
    const fs::path other = TempScheme("other_root");
    // Saved as a sound item file, so the class of its root is the reason for the refusal.
    ASSERT_TRUE(SaveItemToFile(group.get(), true, kAppItemFileType, 0, other.string(), error)) << error;
    EXPECT_EQ(LoadLegendScheme(other.string(), error), nullptr);
    EXPECT_FALSE(error.empty());
    fs::remove(other);
    // Damaged and missing files.
    auto scheme = BuildScheme();
    const fs::path good = TempScheme("good");
    ASSERT_TRUE(SaveLegendScheme(scheme.get(), good.string(), error));
    const auto size = fs::file_size(good);
    // Nothing, a few bytes, half, and all but the last byte: even the smallest loss must be
    // noticed.
    for (auto cut : {size_t(0), size_t(20), size_t(size / 2), size_t(size - 1)}) {
        fs::resize_file(good, cut);
        EXPECT_EQ(LoadLegendScheme(good.string(), error), nullptr) << cut;
        EXPECT_FALSE(error.empty()) << cut;
        // Writes the file whole again, so the next cut starts from its full size.
        ASSERT_TRUE(SaveLegendScheme(scheme.get(), good.string(), error));
    }
    fs::remove(good);
    EXPECT_EQ(LoadLegendScheme(TempScheme("missing").string(), error), nullptr);
    EXPECT_FALSE(error.empty());
}

} // namespace
