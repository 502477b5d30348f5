#include "platform/gui/FileDialog.h"

#include <gtest/gtest.h>

namespace {

TEST(FileDialog, WindowsFiltersBecomeQtFilters) {
    struct Row {
        const char* windows;
        const char* qt;
    };
    const Row rows[] = {
        {"", ""},
        {"Map data|*.qmd", "Map data (*.qmd)"},
        {"Images|*.jpg;*.png|All files|*.*", "Images (*.jpg *.png);;All files (*.*)"},
    };
    for (const Row& r : rows) EXPECT_EQ(platform::QtFilterFromWindows(r.windows), r.qt) << r.windows;
}

TEST(FileDialog, AnswerReplacesTheWindow) {
    platform::FileDialogSpec seen;
    platform::SetFileDialogAnswer([&](platform::FileDialogSpec& s) -> std::optional<bool> {
        seen = s;
        s.FileName = "/tmp/chosen.qmd";
        return true;
    });
    platform::FileDialogSpec spec;
    spec.Save = true;
    spec.Title = "Export";
    spec.FileName = "proposed.qmd";
    EXPECT_TRUE(platform::RunFileDialog(spec));
    EXPECT_EQ(spec.FileName, "/tmp/chosen.qmd");
    EXPECT_EQ(seen.Title, "Export");
    EXPECT_EQ(seen.FileName, "proposed.qmd");

    platform::SetFileDialogAnswer([](platform::FileDialogSpec&) -> std::optional<bool> { return false; });
    EXPECT_FALSE(platform::RunFileDialog(spec));
    platform::SetFileDialogAnswer(nullptr);
}

} // namespace
