#include "platform/gui/FileDialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/core/tests/support/TempDir.h"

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

TEST(FileDialog, AMissingStartFolderOpensItsNearestParentWithNoName) {
    // A user without a Documents folder: the dialog opened in its parent
    // with "Documents" typed as the file name.
    testsupport::TempDir dir;
    platform::FileDialogSpec spec;
    spec.Title = "Import";
    spec.InitialFolder = dir.Path() + "/Documents";
    QString shownFolder, typedName = "(not seen)";
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        shownFolder = dialog->directory().absolutePath();
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        typedName = name ? name->text() : QString();
        dialog->reject();
    });
    probe.start(10);
    EXPECT_FALSE(platform::RunFileDialog(spec));
    EXPECT_EQ(shownFolder, QDir(QString::fromStdString(dir.Path())).absolutePath());
    EXPECT_EQ(typedName, QString());
}

} // namespace
