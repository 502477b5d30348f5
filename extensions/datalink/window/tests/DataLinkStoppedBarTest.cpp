// The data-link window when its workbook's calculation stopped short: a bar
// above the cells says how many formulas were not computed and why, a save
// and an export say that the file holds them, and once the book computes
// whole the bar goes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "extensions/datalink/B8ControlerDatalink.h"
#include "extensions/datalink/window/B8DataLinkSpreadsheet.h"
#include "extensions/datalink/window/B8DatalinkMainFm.h"
#include "foundation/app/QAppServices.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "platform/core/CodePage.h"
#include "platform/core/Locale.h"
#include "platform/gui/FileDialog.h"

namespace stopped_bar {

struct TNotedDialogs : TQDialogService {
    std::vector<std::string> Texts;
    std::vector<TQMsgKind> Kinds;
    TQMsgResult MessageBox(const std::string& text, TQMsgKind kind, TQMsgButtons buttons) override {
        Texts.push_back(text);
        Kinds.push_back(kind);
        return buttons == TQMsgButtons::OK ? TQMsgResult::OK : TQMsgResult::Yes;
    }
    bool ExecuteColorDialog(TQColorDialogState&) override { return false; }
    bool ExecuteOpenDialog(TQOpenDialogState&) override { return false; }
};

class DataLinkStoppedBar : public ::testing::Test {
protected:
    void SetUp() override {
        SavedSeparator = platform::DecimalSeparator();
        platform::SetDecimalSeparator('.');
        Projection = TQControlerMapDataProjection::AccessInstance(1, TB8ControlerProjection::New);
        Projection->CurrentProjection = mpNZTM;
        InstallDataLinkWindow();
        Controller = TB8ControlerDatalink::Instance();
        Form = static_cast<TB8DataLinkMainForm*>(Controller->GetWindow());
        Form->Dialogs = &Dialogs;
        Form->StayOnTop = false;
        Form->GetBook()->Dialogs = &Dialogs;
        char tmpl[] = "/tmp/dlstopXXXXXX";
        Dir = mkdtemp(tmpl);
    }
    void TearDown() override {
        platform::SetFileDialogAnswer(nullptr);
        TB8ControlerDatalink::ReleaseInstance();
        TB8ControlerDatalink::WindowFactory() = nullptr;
        delete Projection;
        platform::SetDecimalSeparator(SavedSeparator);
        std::filesystem::remove_all(Dir);
    }
    void AnswerFileDialog(const std::string& name) {
        platform::SetFileDialogAnswer([name](platform::FileDialogSpec& spec) -> std::optional<bool> {
            spec.FileName = name;
            return true;
        });
    }
    // The bar's place in the window, as drawn: its middle row of pixels
    // holds its own colour where no letter is.
    bool BarDrawn() {
        const QImage shot = Form->grab().toImage();
        if (!Form->StoppedBar->isVisible()) return false;
        const QPoint at = Form->StoppedBar->mapTo(Form, QPoint(Form->StoppedBar->width() - 3, 2));
        const QColor c = shot.pixelColor(at);
        return std::abs(c.red() - 0xff) < 12 && std::abs(c.green() - 0xf1) < 12 && std::abs(c.blue() - 0xb8) < 12;
    }

    char SavedSeparator = '.';
    TQControlerMapDataProjection* Projection = nullptr;
    TB8ControlerDatalink* Controller = nullptr;
    TB8DataLinkMainForm* Form = nullptr;
    TNotedDialogs Dialogs;
    std::string Dir;
};

TEST_F(DataLinkStoppedBar, TheWindowSaysHowManyFormulasWereNotComputedUntilTheBookComputesWhole) {
    Form->resize(742, 420);
    Form->show();
    QApplication::processEvents();
    EXPECT_FALSE(Form->StoppedBar->isVisible());
    platform::sheet::Workbook& book = Form->Book();
    const int32_t kFormulas = 3000;
    // A place name repeated to 24,000 letters (as long as a file's cell
    // holds), counted by three thousand formulas: more work than the book's
    // limit.
    const std::string place = platform::Utf8ToCp1252("\xC5\x8Ctaki ");
    std::string huge;
    for (int i = 0; i < 4000; ++i) huge += place;
    book.BeginUpdate();
    book.SetCellText(0, 0, 0, huge);
    for (int32_t r = 0; r < kFormulas; ++r) book.SetCellText(0, 1, r, "=LEN($A$1)");
    book.EndUpdate();
    QApplication::processEvents();
    const size_t stopped = book.StoppedFormulas();
    ASSERT_GT(stopped, 1000u);
    size_t shown = 0;
    for (int32_t r = 0; r < kFormulas; ++r) {
        const std::string text = book.GetCellText(0, 1, r);
        shown += text == "#CALC!";
        if (text != "#CALC!") EXPECT_EQ(text, "24000") << r;
    }
    EXPECT_EQ(shown, stopped);
    ASSERT_TRUE(Form->StoppedBar->isVisible());
    const std::string said = Form->StoppedBar->text().toStdString();
    EXPECT_NE(said.find(std::to_string(stopped) + " formulas were not computed"), std::string::npos) << said;
    EXPECT_NE(said.find("limit of work"), std::string::npos) << said;
    EXPECT_NE(said.find("#CALC!"), std::string::npos) << said;
    EXPECT_TRUE(BarDrawn());

    // Saving and exporting say that the file holds them.
    AnswerFileDialog(Dir + "/Trips");
    Form->ActionFileSaveWorkbook->trigger();
    ASSERT_EQ(Dialogs.Texts.size(), 1u);
    EXPECT_EQ(Dialogs.Kinds[0], TQMsgKind::Warning);
    EXPECT_EQ(Dialogs.Texts[0], "Trips.dlw was saved with " + std::to_string(stopped) +
                                    " formulas not computed (the workbook's limit of work): their cells hold #CALC! "
                                    "in the file.");
    AnswerFileDialog(Dir + "/Trips export");
    Form->ActionFileExportExcel->trigger();
    ASSERT_EQ(Dialogs.Texts.size(), 2u);
    EXPECT_EQ(Dialogs.Texts[1].rfind("Trips export.xlsx was saved with ", 0), 0u) << Dialogs.Texts[1];

    // A short name in A1: every formula computes, the bar goes.
    book.SetCellText(0, 0, 0, place);
    QApplication::processEvents();
    EXPECT_EQ(book.StoppedFormulas(), 0u);
    EXPECT_EQ(book.GetCellText(0, 1, kFormulas - 1), "6");
    EXPECT_FALSE(Form->StoppedBar->isVisible());
    EXPECT_FALSE(BarDrawn());
    // A save says nothing more.
    Form->ActionFileSaveWorkbook->trigger();
    Form->ActionFileExportExcel->trigger();
    EXPECT_EQ(Dialogs.Texts.size(), 2u);
}

} // namespace stopped_bar
