/*
 * Drives the animation dialog without a user, over a small map and a scratch registry. The fixture
 * swaps the application's dialog service for one that notes the question and gives a preset
 * answer, and hands the dialog callbacks for its map and its error messages. Tests fill the edits,
 * press Record, Preview or Close and then look at what is left: files on disk, collected errors
 * and questions, the map's view and the dialog's state. Several press a button again or throw from
 * inside the per-frame callback, so the recording is interrupted halfway. The last test checks the
 * menu command that opens the dialog on a folder.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QWidget>
#include <stdexcept>

#include "display/view/QMOBaseMapper.h"
#include "foundation/app/QAppControl.h"
#include "foundation/app/QAppServices.h"
#include "foundation/files/QRegistry.h"
#include "foundation/files/tests/support/ScratchRegistry.h"
#include "mapdata/trees/B8Goto.h"
#include "output/animation/B8AnimationActions.h"
#include "output/animation/B8GuiAnimationDlg.h"
#include "platform/core/CodePage.h"
#include "platform/core/Files.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/core/tests/support/Tools.h"
#include "platform/gfx/QSAviWriter.h"
#include "platform/gui/FileDialog.h"
#include "platform/gui/tests/support/TypeText.h"
#include "shell/actions/B8ControlerAction.h"

namespace {

// Builds the folder the dialog plays. The caller keeps ownership and gives the dialog a bare
// pointer, so the returned folder has to stay alive while a button is pressed. A count of 0 gives
// an empty folder, which the "no location" row needs.
std::unique_ptr<TB8GotoFolder> Folder(int count) {
    auto folder = NewItem<TB8GotoFolder>();
    for (int i = 0; i < count; ++i) {
        auto* g = dynamic_cast<TB8Goto*>(folder->AddChildOfClass(&TB8Goto::StaticClass()));
        g->SetViewWidth(40000);
        g->SetViewHeight(30000);
        // Neighbours lie 50000 apart in x and 20000 in y with the same view size, so playing from
        // one to the next pans without zooming. The second one spans 17050000 to 17090000.
        g->SetViewLeft(17000000 + i * 50000);
        g->SetViewTop(59000000 + i * 20000);
        // With two locations this gives 500 ms of film, hence the five frames at 10 fps that
        // several tests count.
        g->SetAnimationTime(500);
    }
    return folder;
}

// Holds what the callbacks write to, so they can capture the fixture by pointer. A fresh map,
// folder on disk and registry for each test keep stored settings and files from leaking into the
// next one.
class AnimationDialog : public ::testing::Test {
protected:
    // The message boxes, answered by the test.
    struct Dialogs : TQDialogService {
        // Not owned. Answers and questions live in the fixture because a new service object is
        // made on every request and would lose them.
        AnimationDialog* test;
        explicit Dialogs(AnimationDialog* t) : test(t) {}
        // Notes the question first, then answers. A box with only an OK button gets OK whatever
        // the test has set; other boxes get the test's answer.
        TQMsgResult MessageBox(const std::string& text, TQMsgKind kind, TQMsgButtons buttons) override {
            test->asked.push_back({text, kind});
            return buttons == TQMsgButtons::OK ? TQMsgResult::OK : test->answer;
        }
        bool ExecuteColorDialog(TQColorDialogState&) override { return false; }
        bool ExecuteOpenDialog(TQOpenDialogState&) override { return false; }
    };
    void SetUp() override {
        kept = AppForms();
        TQAppForms forms = kept;
        // Only this entry of the copied forms is replaced; the others keep working as installed.
        forms.DialogService = [this] { return std::make_unique<Dialogs>(this); };
        InstallAppForms(forms);
        TQAppControl::Instance();
        map.SetSize(320, 240);
        map.Widget()->show();
        QApplication::processEvents(); // exposed: repaints paint at once
        // The rectangle is left, top, right, bottom with the larger y on top. It spans 40000 by
        // 30000, the size of a location's view and the same 4:3 shape as the 320 x 240 widget.
        map.SetViewRect({17000000, 59030000, 17040000, 59000000}, true, false);
        dialog = std::make_unique<TB8GuiAnimationDialog>();
        dialog->MainMap = [this] { return &map; };
        // Errors are collected instead of shown, so no modal box can halt the test and the exact
        // wording can be compared.
        dialog->ShowError = [this](const std::string& e) { errors.push_back(e); };
    }
    // The dialog goes first, while the map, the lists and the application control its callbacks
    // may use still exist. The saved forms go back last, so the next test does not get a service
    // pointing at this fixture.
    void TearDown() override {
        dialog.reset();
        TQAppControl::ReleaseInstance();
        InstallAppForms(kept);
    }
    TQAppForms kept;
    std::vector<std::pair<std::string, TQMsgKind>> asked;
    // Yes by default: the cancel and failing-frame tests start with a movie already there and rely
    // on this to get past the question.
    TQMsgResult answer = TQMsgResult::Yes;
    testsupport::ScratchRegistry registry;
    testsupport::TempDir dir;
    TQMOBaseMapper map;
    std::unique_ptr<TB8GuiAnimationDialog> dialog;
    std::vector<std::string> errors;
};

} // namespace

// With nothing stored the size reads 640 x 480, the width kept under the
// value named "Height" and the height under "Width".
TEST_F(AnimationDialog, SettingsKeepTheSwappedValueNames) {
    EXPECT_EQ(dialog->EditFrameW->text().toStdString(), "640");
    EXPECT_EQ(dialog->EditFrameH->text().toStdString(), "480");
    EXPECT_EQ(dialog->SpinEditFPS->value(), 20);
    EXPECT_EQ(dialog->EditMovieFilename->text().toStdString(), "BrakonAnimation.avi");
    dialog->EditFrameW->setText("1024");
    // Not a number, so saving falls back to 480 rather than storing 0 or failing.
    dialog->EditFrameH->setText("x");
    dialog->SaveSettings();
    const std::string key = TQAppControl::Instance()->DialogsKey();
    EXPECT_EQ(ReadRegInteger(HKEY_CURRENT_USER, key, "Animation Movie Height", 0), 1024);
    EXPECT_EQ(ReadRegInteger(HKEY_CURRENT_USER, key, "Animation Movie Width", 0), 480);
    // 99 is beyond what the dialog accepts; the second dialog, which reads the registry as it is
    // made, comes up with 30.
    WriteRegInteger(HKEY_CURRENT_USER, key, "Animation Movie Framerate", 99);
    TB8GuiAnimationDialog again;
    EXPECT_EQ(again.EditFrameW->text().toStdString(), "1024");
    EXPECT_EQ(again.SpinEditFPS->value(), 30);
}

// Each row spoils one input and leaves the rest valid, so the single message expected can only
// come from that check. Sizes of 99 and 2501 are refused as out of range, while "abc" is refused
// earlier as no number at all.
TEST_F(AnimationDialog, ChecksBeforeRecording) {
    auto folder = Folder(2);
    dialog->Folder = folder.get();
    // The field seconds picks the total-time mode, where s is the text typed as the duration; in
    // the other mode s stays empty and must raise no complaint.
    struct Row { bool frames; std::string framesPath; std::string movie; std::string w, h; bool seconds; std::string s; const char* error; };
    // Names are joined to this by plain concatenation, which relies on the path ending in a
    // separator.
    const std::string ok = dir.Path();
    const Row rows[] = {
        {true, ok + "missing", ok + "m.avi", "640", "480", false, "", "Please specify a valid frames save path."},
        {false, "", ok + "missing/m.avi", "640", "480", false, "", "Please specify a valid movie save path."},
        {false, "", ok + "m.avi", "abc", "480", false, "", "Illegal input parameter(s). Please verify and try again."},
        {false, "", ok + "m.avi", "99", "480", false, "", "Movie dimensions out of range. Please verify and try again."},
        {false, "", ok + "m.avi", "640", "2501", false, "", "Movie dimensions out of range. Please verify and try again."},
        {false, "", ok + "m.avi", "640", "480", true, "2,5x", "Illegal input parameter(s). Please verify and try again."},
    };
    for (const Row& r : rows) {
        errors.clear();
        dialog->CheckBoxSaveFrames->setChecked(r.frames);
        dialog->EditFramesPath->setText(QString::fromStdString(r.framesPath));
        dialog->EditMovieFilename->setText(QString::fromStdString(r.movie));
        dialog->EditFrameW->setText(QString::fromStdString(r.w));
        dialog->EditFrameH->setText(QString::fromStdString(r.h));
        // Both radio buttons are set because Qt does not let the checked button of an exclusive
        // group be switched off directly; switching the other one on does it.
        dialog->RadioButtonUseTotalTime->setChecked(r.seconds);
        dialog->RadioButtonUseFrameTime->setChecked(!r.seconds);
        dialog->EditTotalTimeS->setText(QString::fromStdString(r.s));
        dialog->ButtonAnimateClick();
        // Has to be an ASSERT: with no error collected, errors[0] below would read past the end.
        ASSERT_EQ(errors.size(), 1u) << r.error;
        EXPECT_EQ(errors[0], r.error);
        EXPECT_FALSE(platform::FileExists(ok + "m.avi"));
    }
}

TEST_F(AnimationDialog, RecordsTheMovieAndNumberedFrames) {
    auto folder = Folder(2);
    dialog->Folder = folder.get();
    dialog->EditMovieFilename->setText(QString::fromStdString(dir / "fly.avi"));
    dialog->EditFramesPath->setText(QString::fromStdString(dir.Path()));
    dialog->CheckBoxSaveFrames->setChecked(true);
    dialog->SpinEditFPS->setValue(10);
    dialog->EditFrameW->setText("160");
    dialog->EditFrameH->setText("120");
    dialog->ButtonAnimateClick();
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(dialog->State, 0);
    // The writer is still there after the recording has ended, so its frame count can be read.
    ASSERT_NE(dialog->Writer(), nullptr);
    EXPECT_EQ(dialog->Writer()->FrameCount(), 5); // 500 ms at 10 fps
    EXPECT_TRUE(platform::FileExists(dir / "fly.avi"));
    ASSERT_EQ(dialog->FrameFiles().size(), 5u);
    const std::string& first = dialog->FrameFiles()[0];
    EXPECT_EQ(first.substr(0, dir.Path().size() + 3), dir.Path() + "TAR");
    EXPECT_EQ(first.substr(first.size() - 6), "_1.jpg");
    // The name is the folder, "TAR", twelve characters whose value is not checked, and the six of
    // "_1.jpg". Frame numbers start at 1.
    EXPECT_EQ(first.size(), dir.Path().size() + 3 + 12 + 6);
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Brakon Animation");
    // The map was moved through the frames: it shows the last one.
    const TRect v = map.GetViewRect();
    // The second location's left edge, 17050000, plus half its width of 40000 gives a centre of
    // 17070000. The margin of 2 allows for rounding in the map's view.
    EXPECT_NEAR((v.Left + v.Right) / 2.0, 17000000 + 50000 + 20000, 2);

    // One location: nothing recorded.
    auto one = Folder(1);
    dialog->Folder = one.get();
    dialog->EditMovieFilename->setText(QString::fromStdString(dir / "one.avi"));
    dialog->ButtonAnimateClick();
    // The same dialog had five frames a moment ago, so this also shows that count and file list
    // describe the latest run and do not add up.
    EXPECT_EQ(dialog->Writer()->FrameCount(), 0);
    EXPECT_TRUE(dialog->FrameFiles().empty());
    dialog->ButtonPreviewClick();
    EXPECT_EQ(dialog->PreviewedFrames(), 0);
}

// A movie of the name is there: the user is asked, as before a PDF is
// replaced. No records nothing and leaves the movie's bytes; Yes records
// over it; a new name is not asked about.
TEST_F(AnimationDialog, AMovieThereIsReplacedOnlyWhenTheUserSaysYes) {
    auto folder = Folder(2);
    dialog->Folder = folder.get();
    const std::string movie = dir / "fly.avi";
    // Plain text and no AVI, so a single byte written by a recording would show in the comparison.
    platform::WriteFileSafely(movie, "an older movie");
    dialog->EditMovieFilename->setText(QString::fromStdString(movie));
    dialog->EditFramesPath->setText(QString::fromStdString(dir.Path()));
    dialog->CheckBoxSaveFrames->setChecked(true);
    dialog->SpinEditFPS->setValue(10);
    dialog->EditFrameW->setText("160");
    dialog->EditFrameH->setText("120");
    const TRect before = map.GetViewRect();
    const std::string question = movie + " already exists.\nDo you want to replace it?";

    answer = TQMsgResult::No;
    // The button itself is clicked, so its connection to the handler and its enabled state are
    // tested too.
    dialog->ButtonAnimate->click();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, question);
    EXPECT_EQ(asked[0].second, TQMsgKind::Confirmation);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(testsupport::ReadFile(movie), "an older movie");
    std::vector<platform::DirEntry> left;
    ASSERT_TRUE(platform::ListDirectory(dir.Path(), left));
    // The one entry is the older movie.
    EXPECT_EQ(left.size(), 1u); // no frame pictures either
    EXPECT_TRUE(dialog->FrameFiles().empty());
    EXPECT_EQ(map.GetViewRect(), before); // the map was not moved through the frames
    EXPECT_EQ(dialog->State, 0);
    EXPECT_TRUE(dialog->ButtonAnimate->isEnabled());

    answer = TQMsgResult::Yes;
    // Questions pile up in the list; without this the count below would be 2.
    asked.clear();
    dialog->ButtonAnimate->click();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, question);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(dialog->FrameFiles().size(), 5u);
    ASSERT_TRUE(testsupport::Have("ffprobe")) << "ffmpeg is needed: scripts/install-deps.sh installs it";
    // With -count_frames ffprobe decodes the stream and counts what it gets, so the 5 does not
    // merely repeat a number in the header. Its output puts the width before the count, whatever
    // order they are asked in.
    EXPECT_EQ(testsupport::RunCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                      "stream=nb_read_frames,width -of csv=p=0 '" + movie + "'"),
              "160,5\n");

    // A name not taken: recorded without a question.
    asked.clear();
    dialog->CheckBoxSaveFrames->setChecked(false);
    dialog->EditMovieFilename->setText(QString::fromStdString(dir / "new.avi"));
    dialog->ButtonAnimate->click();
    EXPECT_TRUE(asked.empty());
    // An AVI is a RIFF file, so these four bytes tell a real movie from an empty or half-made
    // file.
    EXPECT_EQ(testsupport::ReadFile(dir / "new.avi").substr(0, 4), "RIFF");
}

// Cancel removes what the recording wrote and nothing else.
TEST_F(AnimationDialog, CancelDeletesTheMovieAndTheFramesWritten) {
    auto folder = Folder(3);
    dialog->Folder = folder.get();
    const std::string movie = dir / "cancel.avi";
    platform::WriteFileSafely(movie, "an older movie");
    dialog->EditMovieFilename->setText(QString::fromStdString(movie));
    dialog->EditFramesPath->setText(QString::fromStdString(dir.Path()));
    dialog->CheckBoxSaveFrames->setChecked(true);
    dialog->CheckBoxSaveAsBMP->setChecked(true);
    dialog->SpinEditFPS->setValue(10);
    int recorded = 0;
    // Runs inside the recording, so the handler is entered a second time while the first call is
    // still busy. In that state the same button means cancel.
    dialog->OnFrameRecorded = [&](int n) {
        recorded = n;
        if (n == 3) dialog->ButtonAnimateClick(); // "Cancel"
    };
    dialog->ButtonAnimateClick();
    // The callback did not run again after the cancel, so no fourth frame was reported.
    EXPECT_EQ(recorded, 3);
    EXPECT_TRUE(dialog->FrameFiles().empty());
    std::vector<platform::DirEntry> left;
    ASSERT_TRUE(platform::ListDirectory(dir.Path(), left));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].name, "cancel.avi");
    // The user had agreed to replace this movie, yet a cancelled recording must leave the old
    // bytes in place.
    EXPECT_EQ(testsupport::ReadFile(movie), "an older movie");
    EXPECT_EQ(dialog->State, 0);
}

// A frame that raises, with the button pressed as the user does: nothing
// leaves the button's handler, the recording ends as a failed one (its
// movie and frames go, an older movie stays) and the user is told why.
TEST_F(AnimationDialog, AFailingFrameIsReportedAndLeavesTheDialogUsable) {
    auto folder = Folder(3);
    dialog->Folder = folder.get();
    const std::string movie = dir / "fail.avi";
    platform::WriteFileSafely(movie, "an older movie");
    dialog->EditMovieFilename->setText(QString::fromStdString(movie));
    dialog->EditFramesPath->setText(QString::fromStdString(dir.Path()));
    dialog->CheckBoxSaveFrames->setChecked(true);
    dialog->SpinEditFPS->setValue(10);
    // Throws on the second frame, when the recording has begun and there is output to clear away.
    dialog->OnFrameRecorded = [](int n) {
        if (n == 2) throw std::runtime_error("out of memory for the frame");
    };
    // Qt does not support exceptions passing through its signal delivery, so the handler has to
    // catch everything itself.
    EXPECT_NO_THROW(dialog->ButtonAnimate->click());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Error recording the animation (out of memory for the frame)");
    EXPECT_EQ(dialog->State, 0);
    EXPECT_TRUE(dialog->ButtonAnimate->isEnabled());
    EXPECT_TRUE(dialog->FrameFiles().empty());
    std::vector<platform::DirEntry> left;
    ASSERT_TRUE(platform::ListDirectory(dir.Path(), left));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(testsupport::ReadFile(movie), "an older movie");
    // A failure before the recording starts (no map to play on) is shown too.
    dialog->OnFrameRecorded = nullptr;
    dialog->MainMap = []() -> TQMOBaseMapper* { throw std::runtime_error("the map is gone"); };
    EXPECT_NO_THROW(dialog->ButtonPreview->click());
    // The list was not cleared, so the first error is still at index 0. The new one is the bare
    // exception text, without the prefix a failed recording puts before it.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1], "the map is gone");
}

// A recording with no frame to write says so and leaves no file behind:
// no movie of 0 frames, no temporary beside it, no frame pictures.
TEST_F(AnimationDialog, NothingToRecordIsSaidAndLeavesNoFile) {
    const std::string nothing = "There is nothing to record: the animation needs two or more saved locations.";
    const std::string uncaptured = "There is nothing to record: the map gave no picture to capture.";
    struct Row {
        const char* name;
        int locations;
        bool avi, frames, mapShown;
        // Points at one of the two strings above, which must therefore outlive the rows.
        const std::string* error;
    };
    const Row rows[] = {
        {"one location", 1, true, true, true, &nothing},
        {"one location, the movie only", 1, true, false, true, &nothing},
        {"one location, the frames only", 1, false, true, true, &nothing},
        {"no location", 0, true, false, true, &nothing},
        {"a map with no picture", 2, true, true, false, &uncaptured},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        errors.clear();
        // A new folder for every row, so a file left by one row cannot be blamed on the next.
        testsupport::TempDir out;
        auto folder = Folder(r.locations);
        dialog->Folder = folder.get();
        dialog->EditMovieFilename->setText(QString::fromStdString(out / "one.avi"));
        dialog->EditFramesPath->setText(QString::fromStdString(out.Path()));
        dialog->CheckBoxCreateAVI->setChecked(r.avi);
        dialog->CheckBoxSaveFrames->setChecked(r.frames);
        dialog->SpinEditFPS->setValue(10);
        // A widget of 0 x 0 has no picture to capture. The size is set in every row, so the order
        // of the rows does not matter.
        map.SetSize(r.mapShown ? 320 : 0, r.mapShown ? 240 : 0);
        QTest::mouseClick(dialog->ButtonAnimate, Qt::LeftButton);
        EXPECT_EQ(errors, std::vector<std::string>{*r.error});
        std::vector<platform::DirEntry> left;
        ASSERT_TRUE(platform::ListDirectory(out.Path(), left));
        // left[0] is read only when the check fails, that is, when there is an entry to name.
        EXPECT_EQ(left.size(), 0u) << left[0].name;
        EXPECT_TRUE(dialog->FrameFiles().empty());
        EXPECT_EQ(dialog->State, 0);
        EXPECT_TRUE(dialog->ButtonPreview->isEnabled());
        // The caption must be back too, since the same button serves as cancel during a recording.
        EXPECT_EQ(dialog->ButtonAnimate->text(), "&Record");
    }
}

// Names beyond Windows-1252, typed as the user types them: the folder is
// taken, the movie is written under its own name, the frames land in the
// folder, the "..." pick shows the folder as it is spelt and the names come
// back the same after the dialog is made again.
TEST_F(AnimationDialog, MovieAndFolderNamesKeepTheirMacrons) {
    auto folder = Folder(2);
    dialog->Folder = folder.get();
    // Two spellings of one path are in use from here on: the converted one goes to the platform
    // functions, while NativePath gives the UTF-8 one for Qt and for outside programs.
    const std::string tamaki = dir / platform::Utf8ToCp1252("T\xC4\x81maki");
    ASSERT_TRUE(platform::ForceDirectories(tamaki));
    const QString shown = QString::fromUtf8(platform::NativePath(tamaki));
    const QString otaki = QString::fromUtf8("\xC5\x8Ctaki.avi");
    // Clears the edit and then types, so the text arrives as user input and not through setText.
    const auto type = [](QLineEdit* edit, const QString& text) {
        edit->clear();
        testsupport::TypeText(edit, text);
    };
    type(dialog->EditMovieFilename, shown + "/" + otaki);
    type(dialog->EditFramesPath, shown);
    dialog->CheckBoxSaveFrames->setChecked(true);
    dialog->SpinEditFPS->setValue(10);
    type(dialog->EditFrameW, "160");
    type(dialog->EditFrameH, "120");
    QTest::mouseClick(dialog->ButtonAnimate, Qt::LeftButton);
    EXPECT_EQ(errors, std::vector<std::string>{});
    const std::string movie = tamaki + "/" + platform::Utf8ToCp1252("\xC5\x8Ctaki.avi");
    ASSERT_TRUE(platform::FileExists(movie));
    std::vector<platform::DirEntry> files;
    ASSERT_TRUE(platform::ListDirectory(tamaki, files));
    EXPECT_EQ(files.size(), 6u) << "the movie and five frames, nothing else";
    EXPECT_EQ(dialog->FrameFiles().size(), 5u);
    // The file list uses the converted spelling, so it is compared with tamaki and not with the
    // text shown in the edit.
    for (const std::string& frame : dialog->FrameFiles()) EXPECT_EQ(frame.substr(0, tamaki.size() + 1), tamaki + "/");
    ASSERT_TRUE(testsupport::Have("ffprobe")) << "ffmpeg is needed: scripts/install-deps.sh installs it";
    EXPECT_EQ(testsupport::RunCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                      "stream=nb_read_frames,width -of csv=p=0 '" + platform::NativePath(movie) + "'"),
              "160,5\n");

    // The folder pickers start at the folder shown and show the one chosen.
    const std::string otakiFolder = dir / platform::Utf8ToCp1252("\xC5\x8Ctaki");
    ASSERT_TRUE(platform::ForceDirectories(otakiFolder));
    std::vector<std::string> started;
    // Stands in for the folder picker: notes where it would have opened, chooses otakiFolder and
    // returns true as if the user had accepted.
    platform::SetFileDialogAnswer([&](platform::FileDialogSpec& spec) -> std::optional<bool> {
        started.push_back(spec.InitialFolder);
        spec.FileName = otakiFolder;
        return true;
    });
    // With this edit empty, the second picker has no earlier frames folder to start from and opens
    // at the folder just picked for the movie.
    dialog->EditFramesPath->clear();
    QTest::mouseClick(dialog->ButtonSelectMovieFile, Qt::LeftButton);
    QTest::mouseClick(dialog->ButtonSelectFramePath, Qt::LeftButton);
    // The answer refers to locals of this test, so it must be taken out before they go.
    platform::SetFileDialogAnswer(nullptr);
    const QString otakiShown = QString::fromUtf8(platform::NativePath(otakiFolder));
    EXPECT_EQ(started, (std::vector<std::string>{tamaki + "/", otakiFolder}));
    // Picking a folder changes only the folder part; the movie's file name stays.
    EXPECT_EQ(dialog->EditMovieFilename->text(), otakiShown + "/" + otaki);
    EXPECT_EQ(dialog->EditFramesPath->text(), otakiShown);

    // Kept on close and shown again the same.
    QTest::mouseClick(dialog->ButtonClose, Qt::LeftButton);
    TB8GuiAnimationDialog again;
    EXPECT_EQ(again.EditMovieFilename->text(), otakiShown + "/" + otaki);
    EXPECT_EQ(again.EditFramesPath->text(), otakiShown);
}

// The command is off with nothing selected and off on a folder outside the user's own, even one
// with two locations. It is on for the user folder, to which this test adds no location.
TEST(AnimateCommand, EnabledOnAUserLocationsFolderAndOpensTheDialogWithIt) {
    TB8ControlerAction table;
    auto root = NewItem<TB8GotoRoot>();
    TB8GotoFolder* user = root->EnsureUserFolder();
    auto installed = Folder(2);
    TQCItem* selected = nullptr;
    // Reads the variable at call time, so changing selected is enough to change the selection.
    table.GetSelection = [&](int) { return selected; };
    InstallAnimationActionEffects(table);
    TB8GuiAnimationDialog* shown = nullptr;
    TQC* folderShown = nullptr;
    // Replaces the step that would run the dialog modally and block the test; it only notes which
    // dialog and folder it was given.
    RunAnimationDialog() = [&](TB8GuiAnimationDialog& d) { shown = &d, folderShown = d.Folder; };
    const TB8ActionEffect& effect = table.Effects["LocationsAnimate"];
    struct Row { TQCItem* item; bool enabled; };
    const Row rows[] = {{nullptr, false}, {installed.get(), false}, {user, true}};
    for (const Row& r : rows) {
        selected = r.item;
        EXPECT_EQ(effect.Enabled(), r.enabled);
    }
    selected = user;
    effect.Execute();
    EXPECT_NE(shown, nullptr);
    EXPECT_EQ(folderShown, user);
    RunAnimationDialog() = [](TB8GuiAnimationDialog& d) { d.exec(); };
    // The dialog was given a folder that belongs to root, so it is released while root still
    // exists.
    ReleaseAnimationDialog();
}
