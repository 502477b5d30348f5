/*
 * Checks the file dialog from its filter text to the names it gives back. One test answers in
 * place of the window; the others show the real dialog, which blocks, and start a timer beforehand
 * whose ticks run inside the dialog's loop. That probe finds the dialog as the active modal
 * widget, reads its state and closes it by rejecting or accepting. The last two also look at the
 * disk or at file events to see what really happened.
 */
#include "platform/gui/FileDialog.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <set>
#include <sys/inotify.h>
#include <unistd.h>

#include "platform/core/Files.h"
#include "platform/core/tests/support/TempDir.h"

#include <filesystem>

namespace {

// The Windows text alternates label and patterns, split by bars. Each pair becomes "label
// (patterns)", with semicolons between patterns turned into spaces and pairs joined by two
// semicolons.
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
        // The copy is taken before the name is changed, so it holds the proposal and not the
        // answer.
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
    // The answer is shared by the whole program; the tests after this one need the real window.
    platform::SetFileDialogAnswer(nullptr);
}

TEST(FileDialog, AMissingStartFolderOpensItsNearestParentWithNoName) {
    // A user without a Documents folder: the dialog opened in its parent
    // with "Documents" typed as the file name.
    testsupport::TempDir dir;
    platform::FileDialogSpec spec;
    spec.Title = "Import";
    spec.InitialFolder = dir.Path() + "/Documents";
    // The starting text is not empty, so a probe that never ran cannot pass for an empty name
    // field.
    QString shownFolder, typedName = "(not seen)";
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        // A tick may come before the dialog is up; the cast then gives null and the next tick
        // tries again.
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
    // Both sides go through QDir, so they are compared in the same written form.
    EXPECT_EQ(shownFolder, QDir(QString::fromStdString(dir.Path())).absolutePath());
    EXPECT_EQ(typedName, QString());
}

// A file whose read never returns (as /proc/kmsg) must not be read at all:
// the dialog lists the folder from names and file kinds only. Every opening
// of a file in the folder is seen through inotify.
TEST(FileDialog, ListsAFolderWithoutOpeningItsFiles) {
    testsupport::TempDir dir;
    const std::vector<std::string> files = {"kmsg", "notes", "map.qmd", "print.pdf", "readme.txt"};
    for (const std::string& name : files) testsupport::WriteFile(dir / name, "%PDF-1.4 some content");
    // Made before the watch starts, as are the files, so the test's own writing leaves no events
    // behind.
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(dir / "sub")));
    // Non-blocking, so the loop that drains the events below ends when the queue is empty instead
    // of waiting for more.
    const int watch = ::inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dir.Path().c_str(), IN_OPEN | IN_ACCESS), 0);
    for (const bool save : {true, false}) {
        platform::FileDialogSpec spec;
        spec.Save = save;
        spec.Title = "Save As";
        spec.InitialFolder = dir.Path();
        // The pattern matches names with and without an extension, so kmsg and notes count as
        // well.
        spec.Filter = "All files|*";
        int listed = -1;
        QElapsedTimer clock;
        clock.start();
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            auto* model = dialog ? dialog->findChild<QFileSystemModel*>() : nullptr;
            if (!model) return;
            // The model fills in the background, so the count grows over several ticks. The dialog
            // is closed once five files and one subfolder, 6 rows, are listed.
            listed = model->rowCount(model->index(QString::fromStdString(dir.Path())));
            if (listed == static_cast<int>(files.size()) + 1 || clock.elapsed() > 120000) dialog->reject();
        });
        probe.start(20);
        EXPECT_FALSE(platform::RunFileDialog(spec));
        EXPECT_EQ(listed, static_cast<int>(files.size()) + 1) << "save " << save;
        // The probe also closes the dialog after 120 seconds, so a listing that never completes
        // fails here rather than hanging.
        EXPECT_LT(clock.elapsed(), 120000) << "save " << save;
    }
    std::set<std::string> opened;
    // Aligned for inotify_event because the bytes are read through a pointer to that type.
    alignas(inotify_event) char buffer[4096];
    // One read can return several events of different sizes. Each is a fixed header followed by
    // len bytes of name, so the step is the sum of the two.
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (char* p = buffer; p < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            // An event without a name concerns the watched folder itself.
            if (event->len > 0 && !(event->mask & IN_ISDIR)) opened.insert(event->name); // listing folders is fine
            p += sizeof(inotify_event) + event->len;
        }
    ::close(watch);
    EXPECT_EQ(opened, std::set<std::string>());
}

// Names beyond Windows-1252: the dialog opens in such a folder, shows a
// proposed name as the real letters, and the name it gives back (held in
// the program's form) opens and saves the file of that UTF-8 name.
TEST(FileDialog, NamesBeyondTheCodePageComeBackAsTheFilesOnDisk) {
    testsupport::TempDir dir;
    const std::string folderUtf8 = "\xC5\x8C" "taki";
    // The folder is held in the program's form, while folderUtf8 keeps the real name for checks
    // against Qt and the disk.
    const std::string folder = dir.Path() + platform::FromNativePath(folderUtf8);
    ASSERT_TRUE(platform::ForceDirectories(folder));
    // The first two names have letters Windows-1252 lacks; the third fits into it and must work
    // the same way.
    const char* const names[] = {"T\xC4\x81maki Makaurau.csv", "\xE6\x97\xA5\xE6\x9C\xAC.gpx", "Caf\xC3\xA9.kml"};
    for (const char* utf8 : names) {
        SCOPED_TRACE(utf8);
        // Saving comes first because it creates the file that the second pass opens with
        // fdoFileMustExist.
        for (const bool save : {true, false}) {
            platform::FileDialogSpec spec;
            spec.Title = save ? "Save" : "Open";
            spec.Save = save;
            spec.Options = save ? 0 : platform::fdoFileMustExist;
            spec.InitialFolder = folder;
            spec.FileName = folder + "/" + platform::FromNativePath(utf8);
            QString shownFolder, typedName;
            QTimer probe;
            QObject::connect(&probe, &QTimer::timeout, [&] {
                auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                if (!dialog) return;
                shownFolder = dialog->directory().dirName();
                auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
                typedName = name ? name->text() : QString();
                // accept is protected in QFileDialog, so it is called by name through the
                // meta-object.
                QMetaObject::invokeMethod(dialog, "accept");
            });
            probe.start(10);
            ASSERT_TRUE(platform::RunFileDialog(spec));
            EXPECT_EQ(shownFolder, QString::fromUtf8(folderUtf8));
            EXPECT_EQ(typedName, QString::fromUtf8(utf8));
            EXPECT_EQ(spec.FileName, folder + "/" + platform::FromNativePath(utf8));
            if (save) {
                platform::File f;
                // Writes through the program's own file class, to show that the returned name
                // leads to the right file.
                ASSERT_TRUE(f.Open(spec.FileName, platform::File::ForCreate));
                ASSERT_TRUE(f.Write("x", 1));
            }
            // Looks for the UTF-8 name directly, without the program's name conversion; an error
            // made alike in both directions would otherwise go unseen.
            EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(dir.Path()) / folderUtf8 / utf8));
            EXPECT_TRUE(platform::FileExists(spec.FileName));
        }
    }
}

} // namespace
