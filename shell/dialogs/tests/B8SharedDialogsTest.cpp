#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppServices.h"
#include "foundation/base/QSError.h"
#include "mapdata/trees/B8Goto.h"
#include "platform/core/Locale.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/ImageList.h"
#include "shell/dialogs/B8GuiGotoPropertiesDialog.h"
#include "shell/dialogs/B8GuiIconSelectFm.h"
#include "shell/dialogs/B8GuiInfoFm.h"

namespace {

class OpenFileDialogs : public TQDialogService {
public:
    explicit OpenFileDialogs(std::string file) : File(std::move(file)) {}
    TQMsgResult MessageBox(const std::string&, TQMsgKind, TQMsgButtons) override { return TQMsgResult::OK; }
    bool ExecuteColorDialog(TQColorDialogState&) override { return false; }
    bool ExecuteOpenDialog(TQOpenDialogState& state) override {
        if (File.empty()) return false;
        state.FileName = File;
        return true;
    }
    std::string File;
};

void Fill(platform::TImageList& list, int count) {
    for (int i = 0; i < count; ++i) {
        platform::TBitmap32 b(list.Width(), list.Height());
        b.Clear(0xFF000000u | static_cast<uint32_t>(i * 10));
        list.Add(b);
    }
}

class IconSelect : public ::testing::Test {
protected:
    void TearDown() override {
        TB8ControlerCommonDialogs::ReleaseInstance();
        InstallAppForms(previous);
    }
    void OpenReturns(const std::string& file) {
        TQAppForms forms = previous;
        forms.DialogService = [file] { return std::make_unique<OpenFileDialogs>(file); };
        InstallAppForms(forms);
    }
    TQAppForms previous = AppForms();
    TB8GuiIconSelectForm* form = TB8ControlerCommonDialogs::Instance()->IconSelectForm();
};

TEST_F(IconSelect, LoadIconsRows) {
    EXPECT_EQ(TB8ControlerCommonDialogs::Instance()->IconSelectForm(), form);
    platform::TImageList a(16, 16), b(16, 16);
    Fill(a, 3);
    Fill(b, 2);
    const TQStringList captions = {"Hut", "", "Camp", "Spare"};
    form->LoadIcons(&a, true, &captions);
    ASSERT_EQ(form->IconLV->count(), 4);
    EXPECT_EQ(form->IconLV->item(0)->text().toStdString(), "Hut");
    EXPECT_EQ(form->IconLV->item(1)->text().toStdString(), "2"); // empty caption: the number
    EXPECT_EQ(form->IconLV->item(3)->text().toStdString(), "None");
    EXPECT_EQ(form->ItemNumber(3), 0);
    EXPECT_EQ(form->ItemNumber(2), 3);
    // Choosing "None" answers the number of images.
    form->SelectIcon(3);
    EXPECT_EQ(form->SelectedIcon(), 3);
    form->SelectIcon(9);
    EXPECT_EQ(form->SelectedIcon(), -1);
    // The same list again keeps its items and captions.
    form->LoadIcons(&a, false, nullptr);
    EXPECT_EQ(form->IconLV->count(), 4);
    EXPECT_EQ(form->IconLV->item(0)->text().toStdString(), "Hut");
    form->LoadIcons(&b, false, nullptr);
    EXPECT_EQ(form->IconLV->count(), 2);
    form->LoadIcons(nullptr, true, nullptr);
    ASSERT_EQ(form->IconLV->count(), 1);
    EXPECT_EQ(form->IconLV->item(0)->text().toStdString(), "None");
    form->LoadIcons(&b, false, nullptr);
    form->LoadIcons(nullptr, false, nullptr);
    EXPECT_EQ(form->IconLV->count(), 0);
}

TEST_F(IconSelect, AnAddedIconLandsBeforeNone) {
    testsupport::TempDir dir;
    const std::string png = dir / "icon.png";
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(QColor(255, 0, 0));
    ASSERT_TRUE(picture.save(QString::fromStdString(png)));
    platform::TImageList list(16, 16);
    Fill(list, 12);
    form->LoadIcons(&list, true, nullptr);
    form->SetAddIconVisible(true);
    OpenReturns("");
    form->AddIconClicked();
    EXPECT_FALSE(form->Added);
    OpenReturns(png);
    form->AddIconClicked();
    EXPECT_TRUE(form->Added);
    ASSERT_EQ(list.Count(), 13);
    ASSERT_EQ(form->IconLV->count(), 14);
    EXPECT_EQ(form->IconLV->item(12)->text().toStdString(), "13");
    EXPECT_EQ(form->ItemNumber(12), 13);
    EXPECT_EQ(form->IconLV->item(13)->text().toStdString(), "None");
    // The picture was drawn stretched over the whole cell.
    EXPECT_EQ(list.Image(12)->Pixel(15, 15) & 0x00FFFFFFu, 0xFF0000u);
    // A picture that cannot be loaded changes nothing.
    OpenReturns(dir / "missing.png");
    EXPECT_THROW(form->AddIconClicked(), EQSError);
    EXPECT_EQ(list.Count(), 13);
    EXPECT_EQ(form->IconLV->count(), 14);
}

TEST_F(IconSelect, DoubleClickEndsWithOK) {
    platform::TImageList list(16, 16);
    Fill(list, 2);
    form->LoadIcons(&list, false, nullptr);
    QTimer::singleShot(0, form, [this] { emit form->IconLV->itemDoubleClicked(form->IconLV->item(1)); });
    EXPECT_EQ(form->exec(), QDialog::Accepted);
}

TEST(InfoForms, PropertyReportPostsTheTitleId) {
    std::vector<int32_t> posted;
    int owner = 0;
    TB8ControlerMsg::Instance()->AddIntHandler(&owner, TB8MsgSet{msgShowPropertyReport},
                                               [&](void*, int32_t v) { posted.push_back(v); });
    TB8LegalTitleForm form;
    form.SetText("Lot 1 DP 12345");
    EXPECT_EQ(form.windowTitle().toStdString(), "Info");
    form.PropertyReportClicked();
    form.TitleId = 4711;
    form.PropertyReportClicked();
    TB8ControlerMsg::Instance()->RemoveHandlers(&owner);
    EXPECT_EQ(posted, (std::vector<int32_t>{-1, 4711}));
}

TEST(GotoProperties, Rows) {
    auto location = NewItem<TB8Goto>(nullptr, -1, "Home");
    TB8GuiGotoPropertiesDialog dialog;
    struct Row {
        const char* Entered;
        int32_t Stored;
    };
    const Row rows[] = {{"2", 5000}, {"250", 100000}, {"12.5", 12500}, {"abc", 12500}};
    for (const Row& row : rows) {
        dialog.SetLocation(location.get());
        dialog.EditHint->setText(QString("hint ") + row.Entered);
        dialog.EditTotalTimeS->setText(row.Entered);
        dialog.CheckBoxDecelerate->setChecked(true);
        dialog.OkClicked();
        EXPECT_EQ(location->GetAnimationTime(), row.Stored) << row.Entered;
        std::string hint;
        location->GetHint(false, hint);
        EXPECT_EQ(hint, std::string("hint ") + row.Entered);
        EXPECT_TRUE(location->GetAnimationDecelerate());
        location->SetAnimationDecelerate(false);
    }
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    location->SetAnimationTime(12345);
    dialog.SetLocation(location.get());
    EXPECT_EQ(dialog.EditTotalTimeS->text().toStdString(), "12.3");
    platform::SetDecimalSeparator(',');
    dialog.SetLocation(location.get());
    EXPECT_EQ(dialog.EditTotalTimeS->text().toStdString(), "12,3");
    dialog.EditTotalTimeS->setText("7,5");
    dialog.OkClicked();
    platform::SetDecimalSeparator('.');
    EXPECT_EQ(location->GetAnimationTime(), 7500);
}

} // namespace
