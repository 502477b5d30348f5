// The exchange windows and the report viewer choose their files through the program's file dialog
// (which never reads the listed files, so no folder can hang it): its answer
// reaches each window, names beyond Windows-1252 whole.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <string>
#include <vector>

#include "exchange/images/B8GuiCMIForms.h"
#include "exchange/shapefiles/B8GuiSHPForms.h"
#include "platform/core/CodePage.h"
#include "platform/gui/FileDialog.h"
#include "shell/dialogs/B8GuiHTMLViewerFm.h"

namespace {

// Answers every program file dialog with the given files and counts them;
// a dialog that does not ask it (one of Qt's own) is closed so the test ends.
struct DialogAnswers {
    explicit DialogAnswers(std::vector<std::string> files) {
        platform::SetFileDialogAnswer([this, files](platform::FileDialogSpec& spec) -> std::optional<bool> {
            Asked.push_back(spec.Title);
            spec.FileName = files.front();
            spec.FileNames = files;
            return true;
        });
        Guard.setSingleShot(true);
        QObject::connect(&Guard, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
        });
        Guard.start(1500);
    }
    ~DialogAnswers() { platform::SetFileDialogAnswer(nullptr); }
    std::vector<std::string> Asked;
    QTimer Guard; // stops with the case
};

TEST(ProgramFileDialogs, ShapefileAerialPhotoAndReportWindowsAskTheProgramsDialog) {
    const std::string otaki = platform::Utf8ToCp1252("/tmp/\xC5\x8Ctaki/T\xC4\x81maki.shp");
    {
        DialogAnswers answers({otaki});
        TB8GuiSHPImportForm form;
        form.BtnBrowse->click();
        EXPECT_EQ(answers.Asked, std::vector<std::string>{"Select SHP File"});
        EXPECT_EQ(form.GetFileName(), otaki);
    }
    {
        DialogAnswers answers({platform::Utf8ToCp1252("/tmp/\xC5\x8Ctaki/M\xC4\x81ngere")});
        TB8GuiSHPExportForm form;
        form.BtnBrowse->click();
        EXPECT_EQ(answers.Asked, std::vector<std::string>{"Choose SHP Filename"});
        EXPECT_EQ(form.GetTarget(), platform::Utf8ToCp1252("/tmp/\xC5\x8Ctaki/M\xC4\x81ngere.shp"));
    }
    {
        const std::vector<std::string> photos = {platform::Utf8ToCp1252("/tmp/\xC5\x8Ctaki/a.jpg"), "/tmp/b.jpg"};
        DialogAnswers answers(photos);
        TB8GuiCMIProgressForm form(nullptr, "Build CMI");
        ASSERT_NE(form.SourceButton, nullptr);
        form.SourceButton->click();
        EXPECT_EQ(answers.Asked, std::vector<std::string>{"Select Image File"});
        EXPECT_EQ(form.Sources(), photos);
    }
    {
        DialogAnswers answers({platform::Utf8ToCp1252("/tmp/\xC5\x8Ctaki/report")});
        TB8GuiHTMLViewerForm viewer;
        EXPECT_EQ(viewer.ChooseSaveFile("/tmp/offered.html"), platform::Utf8ToCp1252("/tmp/\xC5\x8Ctaki/report.html"));
        EXPECT_EQ(answers.Asked, std::vector<std::string>{"Select HTML Filename"});
    }
}

} // namespace
