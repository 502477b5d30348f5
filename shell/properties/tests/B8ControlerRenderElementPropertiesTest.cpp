/*
 * Drives the layer properties controller without opening a window: the tests replace its
 * DialogRunner with a function that edits the form it is handed and returns a dialog result, and
 * its dialog service with scripted ones. The first tests check what an accepted or cancelled edit
 * does to a layer, and which service answers the file button. The ModifyIcons tests go one dialog
 * deeper, from the layer form into the shared icon form and on to the sheet saved on disk. They
 * depend on program-wide objects, the application and the IO controller, which the fixture builds
 * in order and takes down again around each test.
 */
#include "shell/properties/B8ControlerRenderElementProperties.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QListWidget>
#include <QSpinBox>

#include "display/layers/B8RenderElementGpsUMD.h"
#include "display/layers/B8RenderElementUserIcons.h"
#include "display/layers/B8RenderElementVectorLayer.h"
#include "display/render/QBitMapImageGrid.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppServices.h"
#include "foundation/base/QSError.h"
#include "foundation/app/QAppControl.h"
#include "foundation/files/QFileUtils.h"
#include "foundation/files/tests/support/ScratchRegistry.h"
#include "platform/core/CodePage.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/BmpFile.h"
#include "platform/gfx/ImageList.h"
#include "shell/B8ControlerIO.h"
#include "shell/dialogs/B8GuiIconSelectFm.h"

namespace {

// Stands in for the file dialog. An empty Choice plays the cancelled dialog, since the call then
// answers false.
class OpenAnswer : public TQDialogService {
public:
    TQOpenDialogState Seen;
    std::string Choice;
    TQMsgResult MessageBox(const std::string&, TQMsgKind, TQMsgButtons) override { return TQMsgResult::OK; }
    bool ExecuteColorDialog(TQColorDialogState&) override { return false; }
    bool ExecuteOpenDialog(TQOpenDialogState& st) override
    {
        // The copy is taken before FileName is overwritten, so Seen.FileName holds the name the
        // caller offered and not the one chosen here.
        Seen = st;
        st.FileName = Choice;
        return !Choice.empty();
    }
};

// Counts msgMapDataChanged on the bus.
struct MapDataChanges {
    // The handler captures this and is registered under the same pointer, so the destructor must
    // remove it before the counter goes out of scope; a later message would otherwise write to a
    // dead object.
    int Count = 0;
    MapDataChanges() { TB8ControlerMsg::Instance()->AddNotifyHandler(this, {msgMapDataChanged}, [this](void*) { ++Count; }); }
    ~MapDataChanges() { TB8ControlerMsg::Instance()->RemoveHandlers(this); }
};

} // namespace

TEST(RenderElementProperties, EditByKind)
{
    TB8ControlerRenderElementProperties c;
    MapDataChanges changes;
    int runs = 0;
    int answer = QDialog::Rejected;
    // Both runs and answer are captured by reference, so changing answer later in the test changes
    // what the next dialog returns. The form is edited whatever the answer is, which makes the
    // cancelled run meaningful: there were new values to drop.
    c.DialogRunner = [&](QDialog& d) {
        ++runs;
        if (auto* f = dynamic_cast<TB8GuiREDUserGPSForm*>(&d)) {
            EXPECT_EQ(f->SpinEditIconWidth->value(), 16);
            f->SpinEditIconWidth->setValue(24);
            f->EditIconsFile->setText("Other.imi");
        } else if (auto* f2 = dynamic_cast<TB8GuiREDUserIconForm*>(&d)) {
            f2->EditIconsFile->setText("Mine.bmp");
        }
        return answer;
    };

    // A layer kind without a form and a null element are both refused before the runner is
    // reached, hence runs stays 0.
    auto layer = NewItem<TB8RenderElementVectorLayer>(nullptr, 1, "v");
    EXPECT_FALSE(c.EditElement(layer.get()));
    EXPECT_FALSE(c.EditElement(nullptr));
    EXPECT_EQ(runs, 0);

    auto gps = NewItem<TB8RenderElementGpsUMD>(nullptr, 2, "gps");
    gps->SetIconWidth(16);
    gps->SetIconHeight(16);
    const std::string before = gps->GetIconsFile();
    EXPECT_FALSE(c.EditElement(gps.get())); // cancelled: nothing written, nothing posted
    EXPECT_EQ(gps->GetIconsFile(), before);
    EXPECT_EQ(changes.Count, 0);
    answer = QDialog::Accepted;
    // The runner expects 16 in the width box at the start of this run too, although it typed 24 in
    // the cancelled one. That holds only if the form is filled from the layer again on each edit.
    gps->SetIconWidth(16);
    EXPECT_TRUE(c.EditElement(gps.get()));
    EXPECT_EQ(gps->GetIconWidth(), 24);
    // The runner changed the width alone, so 24 by 16 shows that the two sizes are written back
    // separately.
    EXPECT_EQ(gps->GetIconHeight(), 16);
    EXPECT_EQ(gps->GetIconsFile(), "Other.imi");
    EXPECT_EQ(changes.Count, 1);

    auto icons = NewItem<TB8RenderElementUserIcons>(nullptr, 3, "icons");
    EXPECT_TRUE(c.EditElement(icons.get()));
    EXPECT_EQ(icons->GetIconsFile(), "Mine.bmp");
    // The count runs on from the GPS layer: one message for that accepted edit and one for this.
    EXPECT_EQ(changes.Count, 2);
    EXPECT_EQ(c.UserIconForm()->windowTitle(), "User Icons Layer Properties");
    EXPECT_EQ(c.UserGPSForm()->windowTitle(), "User GPS Layer Properties");
}

TEST(RenderElementProperties, SelectFileAndInstance)
{
    TB8ControlerRenderElementProperties c;
    OpenAnswer dialogs;
    c.SetDialogService(&dialogs);
    TB8GuiREDUserGPSForm* f = c.UserGPSForm();
    f->EditIconsFile->setText("start.imi");
    dialogs.Choice = "/icons/new.imi";
    f->BtnSelectFile->click();
    EXPECT_EQ(dialogs.Seen.Title, "Select Icons File");
    EXPECT_EQ(dialogs.Seen.Filter, "IMI Files|*.imi|BMP Files|*.bmp");
    EXPECT_EQ(dialogs.Seen.FileName, "start.imi");
    EXPECT_EQ(f->EditIconsFile->text(), "/icons/new.imi");
    // The two forms share the dialog service but not the filter, so the same recorder now shows
    // the bitmap-only one.
    c.UserIconForm()->BtnSelectFile->click();
    EXPECT_EQ(dialogs.Seen.Filter, "Icon Files|*.BMP");

    // The local controller c does not count as the shared instance, so request 0 answers null
    // here. This check has to come before Instance(), which answers with one. Request 2 gives null
    // even after that, and 3 is not a known request and throws.
    EXPECT_EQ(TB8ControlerRenderElementProperties::AccessInstance(0), nullptr);
    EXPECT_NE(TB8ControlerRenderElementProperties::Instance(), nullptr);
    EXPECT_EQ(TB8ControlerRenderElementProperties::AccessInstance(2), nullptr);
    EXPECT_THROW(TB8ControlerRenderElementProperties::AccessInstance(3), EQSError);
}

TEST(RenderElementProperties, SelectFileWithoutAGivenServiceUsesTheProgramsDialogs)
{
    // The program gives the controller no service of its own: "..." did nothing.
    static OpenAnswer* made = nullptr;
    // The installed forms belong to the whole program, so the earlier set is kept and put back at
    // the end for the tests that follow.
    const TQAppForms saved = AppForms();
    TQAppForms forms = saved;
    forms.DialogService = [] {
        auto d = std::make_unique<OpenAnswer>();
        d->Choice = "/icons/other.imi";
        // The raw pointer is taken before ownership leaves with the unique_ptr, and it owns
        // nothing. It is static so that the lambda can set it without a capture.
        made = d.get();
        return std::unique_ptr<TQDialogService>(std::move(d));
    };
    InstallAppForms(forms);
    {
        // The inner block ends the controller's life before the saved forms are installed again,
        // and made is read only inside it.
        TB8ControlerRenderElementProperties c;
        TB8GuiREDUserGPSForm* f = c.UserGPSForm();
        f->BtnSelectFile->click();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->Seen.Title, "Select Icons File");
        EXPECT_EQ(f->EditIconsFile->text(), "/icons/other.imi");
    }
    InstallAppForms(saved);
}

namespace {

using testsupport::TempDir;

// Places the program's three folders under root. The parts are joined without a separator, so root
// must already end in one. Each call builds its answer afresh, which lets SetUp fill in root after
// the object exists.
class IconsProduct : public TQAppControl {
public:
    std::string root;
    void GetAppInfo(TQAppInfo& info) override
    {
        info.productId = 8446;
        info.name = "Brakon";
        info.version = "8.42";
    }
    std::string ExeFolder() override { return root + "exe/"; }
    std::string AppFolder() override { return root + "app/"; }
    std::string UserFolder() override { return root + "user/"; }
};

// Scripted message boxes: every text is kept, the question gets Answer.
class Boxes : public TQDialogService {
public:
    std::vector<std::string> Texts;
    TQMsgResult Answer = TQMsgResult::No;
    TQMsgResult MessageBox(const std::string& text, TQMsgKind kind, TQMsgButtons) override
    {
        Texts.push_back(text);
        return kind == TQMsgKind::Confirmation ? Answer : TQMsgResult::OK;
    }
    bool ExecuteColorDialog(TQColorDialogState&) override { return false; }
    bool ExecuteOpenDialog(TQOpenDialogState&) override { return false; }
};

// Cell k of a sheet is filled with CellColour(k); its top-left pixel is the
// transparent key.
constexpr uint32_t CellColour(int k) { return 0xFF000000u | uint32_t(0x20 + 0x10 * k) << 16 | uint32_t(0x80 - 0x08 * k); }

// Writes a test sheet whose cells are numbered row by row. With 4 columns of 16 pixels, cell 5
// starts at x = (5 % 4) * 16 = 16 and y = (5 / 4) * 16 = 16. The fill differs from cell to cell,
// for example 0xFF200080 for cell 0 and 0xFF300078 for cell 1, so a test can tell a wrong order
// from a right one.
void WriteSheet(const std::string& path, int columns, int rows, int cell)
{
    platform::TBitmap32 b(columns * cell, rows * cell);
    for (int k = 0; k < columns * rows; ++k) {
        const int x0 = (k % columns) * cell, y0 = (k / columns) * cell;
        for (int y = 0; y < cell; ++y)
            for (int x = 0; x < cell; ++x)
                b.SetPixel(x0 + x, y0 + y, x == 0 && y == 0 ? 0xFFFF00FFu : CellColour(k));
    }
    // SetUp creates app but not the Icons folder below it, so the path is made here before saving.
    platform::ForceDirectories(ExtractFilePath(path));
    // A failed ASSERT leaves only this helper, not the test that called it; the test is marked
    // failed but runs on.
    ASSERT_TRUE(platform::SaveBitmapFile(b, path));
}

// Gives each test its own application, folders and IO controller, and runs the layer and icon
// dialogs from one script. Run copies what the icon dialog showed into the members below, because
// the tests look at it after that dialog has ended.
class ModifyIcons : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An IO controller left from before is deleted first, so the one created below is made
        // under this test's application. Deleting null is harmless when there was none.
        delete TQControlerIO::AccessInstance(0);
        // The cast gives null if the application is of another class, and the ASSERT then stops
        // the set-up before root is written through it.
        app_ = dynamic_cast<IconsProduct*>(TQAppControl::Instance([]() -> TQAppControl* { return new IconsProduct; }));
        ASSERT_NE(app_, nullptr);
        // Set before the IO controller is created, so the folder answers are right from its first
        // use.
        app_->root = dir_.Path();
        for (const char* f : {"exe", "app", "user"})
            platform::ForceDirectories(dir_ / f);
        TQControlerIO::AccessInstance(1, [] { return new TB8ControlerIO(); });
        c_.SetDialogService(&boxes_);
    }
    void TearDown() override
    {
        // The shared icon form is a window: it must go before the application.
        TB8ControlerCommonDialogs::ReleaseInstance();
        // The reverse of SetUp: the IO controller goes while the application still exists.
        delete TQControlerIO::AccessInstance(0);
        TQAppControl::ReleaseInstance();
    }
    // Both dialogs answer without a window: the layer dialog clicks "Modify
    // Icons" and answers "&OK"; the icon dialog records what it shows, adds
    // an icon when add_ is set (what "&Add Icon..." does with a picked
    // picture) and answers answer_.
    void Script(bool add, int answer)
    {
        add_ = add;
        answer_ = answer;
        // One runner serves both dialogs, so Run is entered a second time, for the icon form,
        // while its call for the layer form has not yet returned.
        c_.DialogRunner = [this](QDialog& d) { return Run(d); };
    }
    int Run(QDialog& d)
    {
        if (auto* layer = dynamic_cast<TB8GuiREDUserIconForm*>(&d)) {
            // The click runs the whole icon dialog before it returns. The layer form is then
            // accepted in every case; answer_ decides only the icon dialog.
            layer->BtnModifyIcons->click();
            return int(QDialog::Accepted);
        }
        auto* f = dynamic_cast<TB8GuiIconSelectForm*>(&d);
        EXPECT_NE(f, nullptr);
        if (!f)
            return int(QDialog::Rejected);
        // Counts icon dialogs only, so 0 means the sheet was refused before one opened.
        ++runs_;
        // Borrowed from the form, which lets go of the list afterwards. Tests must use the copied
        // sizes and colours and not follow this pointer once the dialog has ended.
        seen_ = f->Images();
        // Reads the button's own hidden flag. The form is never shown here, so isVisible() would
        // be false whatever the code had set.
        addVisible_ = !f->BtnAddIcon->isHidden();
        items_ = f->IconLV->count();
        if (!seen_)
            return int(QDialog::Rejected);
        width_ = seen_->Width();
        height_ = seen_->Height();
        colours_.clear();
        // Only the corner pixel of each cell carries the key colour, so (1, 1) gives the fill and
        // (0, 0) shows what became of the key.
        for (int k = 0; k < seen_->Count(); ++k)
            colours_.push_back({seen_->Image(k)->Pixel(1, 1), seen_->Image(k)->Pixel(0, 0)});
        // Adding comes after the recording, so the sizes, item count and colours describe the list
        // as it was loaded. The button itself is not clicked, so Added has to be set by hand along
        // with the new image.
        if (add_) {
            platform::TBitmap32 icon(seen_->Width(), seen_->Height());
            icon.Clear(0xFF00FF00u);
            seen_->Add(icon);
            f->Added = true;
        }
        return answer_;
    }

    // The order of these members matters. They are destroyed from the bottom up, so the controller
    // c_ goes before boxes_, whose address it was given, and the folder and registry go after
    // both.
    testsupport::ScratchRegistry registry_;
    TempDir dir_;
    IconsProduct* app_ = nullptr;
    Boxes boxes_;
    TB8ControlerRenderElementProperties c_;
    bool add_ = false;
    int answer_ = QDialog::Rejected;
    int runs_ = 0;
    platform::TImageList* seen_ = nullptr;
    bool addVisible_ = false;
    int items_ = 0, width_ = 0, height_ = 0;
    std::vector<std::pair<uint32_t, uint32_t>> colours_; // inner pixel, corner pixel
};

} // namespace

TEST_F(ModifyIcons, GpsSheetIsCutIntoCellsOfTheSpinSize)
{
    // The sheet is 64 by 32 pixels, which a 16 by 16 spin size cuts into 8 cells. The form gets
    // the bare file name, so the sheet also has to be found in the application's Icons folder.
    WriteSheet(dir_ / "app/Icons/BrakonIconsGPS16.imi", 4, 2, 16);
    TB8GuiREDUserGPSForm* f = c_.UserGPSForm();
    f->EditIconsFile->setText("BrakonIconsGPS16.imi");
    f->SpinEditIconWidth->setValue(16);
    f->SpinEditIconHeight->setValue(16);
    Script(false, QDialog::Accepted);
    f->BtnModifyIcons->click();
    ASSERT_EQ(runs_, 1);
    EXPECT_TRUE(boxes_.Texts.empty());
    EXPECT_TRUE(addVisible_);
    EXPECT_EQ(width_, 16);
    EXPECT_EQ(height_, 16);
    EXPECT_EQ(items_, 8);
    // Must be an ASSERT, because the loop below indexes the vector up to 7.
    ASSERT_EQ(colours_.size(), 8u);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(colours_[k].first, CellColour(k)) << k;
        EXPECT_EQ(colours_[k].second >> 24, 0u) << k; // the key is transparent
    }
    // The shared form lets go of the list and hides its add button again;
    // nothing changed, so nothing was written.
    TB8GuiIconSelectForm* form = TB8ControlerCommonDialogs::Instance()->IconSelectForm();
    EXPECT_EQ(form->Images(), nullptr);
    EXPECT_TRUE(form->BtnAddIcon->isHidden());
    EXPECT_FALSE(platform::PathExists(dir_ / "user/Icons"));
}

TEST_F(ModifyIcons, UnchangedOrFailingSheetsWriteNothing)
{
    WriteSheet(dir_ / "app/Icons/BrakonUserIcons.bmp", 2, 1, 32);
    // This file exists but holds no picture, which separates the load message from the one for a
    // file that cannot be found.
    testsupport::WriteFile(dir_ / "app/Icons/Broken.bmp", "not a bitmap");
    struct Row {
        const char* file;
        bool add;
        int answer;
        const char* message; // "" none
        int runs;
    };
    // The first two rows would add an icon and accept, so a save would follow if the dialog
    // opened; runs of 0 shows it does not. The last two open it, and each lacks one thing a save
    // needs: the acceptance or the change.
    const Row rows[] = {
        {"Missing.bmp", true, QDialog::Accepted, "Unable to locate icons file.", 0},
        {"Broken.bmp", true, QDialog::Accepted, "Unable to load icons file.", 0},
        {"BrakonUserIcons.bmp", true, QDialog::Rejected, "", 1},  // cancelled
        {"BrakonUserIcons.bmp", false, QDialog::Accepted, "", 1}, // OK without a change
    };
    TB8GuiREDUserIconForm* f = c_.UserIconForm();
    for (const Row& r : rows) {
        boxes_.Texts.clear();
        runs_ = 0;
        f->EditIconsFile->setText(r.file);
        Script(r.add, r.answer);
        f->BtnModifyIcons->click();
        EXPECT_EQ(runs_, r.runs) << r.file;
        if (*r.message)
            EXPECT_EQ(boxes_.Texts, std::vector<std::string>{r.message}) << r.file;
        else
            EXPECT_TRUE(boxes_.Texts.empty()) << r.file;
        EXPECT_EQ(f->EditIconsFile->text().toStdString(), r.file);
        EXPECT_FALSE(platform::PathExists(dir_ / "user/Icons")) << r.file;
    }
}

TEST_F(ModifyIcons, ChangedIconsAreSavedInTheUserFolderOnly)
{
    const std::string installed = dir_ / "app/Icons/BrakonUserIcons.bmp";
    const std::string trail = dir_ / "app/Icons/Trail.bmp";
    WriteSheet(installed, 2, 1, 32);
    WriteSheet(trail, 2, 1, 32);
    // The bytes of both installed sheets, compared again after each row to show that saving never
    // touches the application's folder.
    const std::string original = testsupport::ReadFile(installed) + testsupport::ReadFile(trail);
    const std::string question =
        "Do you want to save the icon changes to a file other than the default Brakon user icon file (recommended)?";
    struct Row {
        const char* start;  // the layer's file; "app/..." names the installed file by its path
        TQMsgResult answer;
        bool asked;
        const char* saved;  // relative to the test folder
        const char* stored; // the layer's file after "&OK"; "" unchanged
    };
    // Yes saves the default sheet under a numbered name and points the layer at it. No saves it
    // under its own name in the user folder, and the layer's file name stays as it was. The third
    // sheet is not the default one, so no question appears, and the Yes waiting in the box goes
    // unused.
    const Row rows[] = {
        {"BrakonUserIcons.bmp", TQMsgResult::Yes, true, "user/Icons/BrakonUserIcons0.bmp",
         "user/Icons/BrakonUserIcons0.bmp"},
        {"BrakonUserIcons.bmp", TQMsgResult::No, true, "user/Icons/BrakonUserIcons.bmp", ""},
        {"app/Icons/Trail.bmp", TQMsgResult::Yes, false, "user/Icons/Trail.bmp", ""},
    };
    for (const Row& r : rows) {
        // Clears the previous row's save, which would otherwise upset the check that only one file
        // exists.
        platform::DeleteTree(dir_ / "user/Icons");
        boxes_.Texts.clear();
        boxes_.Answer = r.answer;
        // rfind with position 0 tests only the start of the string. "app/Icons/Trail.bmp" becomes
        // a full path in the test folder, while "BrakonUserIcons.bmp" stays a bare name.
        const std::string start = std::string(r.start).rfind("app/", 0) == 0 ? dir_ / r.start : r.start;
        auto icons = NewItem<TB8RenderElementUserIcons>(nullptr, 3, "icons");
        icons->SetIconsFile(start);
        Script(true, QDialog::Accepted);
        EXPECT_TRUE(c_.EditElement(icons.get())) << r.saved;
        EXPECT_EQ(boxes_.Texts, r.asked ? std::vector<std::string>{question} : std::vector<std::string>{}) << r.saved;
        EXPECT_EQ(icons->GetIconsFile(), *r.stored ? dir_ / r.stored : start);
        EXPECT_TRUE(testsupport::ReadFile(installed) + testsupport::ReadFile(trail) == original)
            << "installed sheets changed: " << r.saved;
        // Only the one file, and no temporary left behind.
        for (const char* other :
             {"user/Icons/BrakonUserIcons0.bmp", "user/Icons/BrakonUserIcons.bmp", "user/Icons/Trail.bmp"})
            EXPECT_EQ(platform::PathExists(dir_ / other), std::string(other) == r.saved) << other;
        EXPECT_FALSE(platform::PathExists(dir_ / (std::string(r.saved) + ".$$$")));
        // The saved sheet holds the three icons, its transparent pixels
        // still the key colour.
        TQBitMapImageGrid32 saved;
        ASSERT_TRUE(saved.LoadFromFile(dir_ / r.saved, 0xFF00FF, false, true)) << r.saved;
        // Two cells from the installed sheet and the one added in Run.
        EXPECT_EQ(saved.GetCount(), 3);
        platform::TBitmap32 first;
        // Loaded a second time as a plain bitmap, to see the key colour as stored in the file. The
        // mask leaves the alpha byte out of the comparison.
        ASSERT_TRUE(platform::LoadBitmapFile(first, dir_ / r.saved));
        EXPECT_EQ(first.Pixel(0, 0) & 0xFFFFFFu, 0xFF00FFu);
        EXPECT_EQ(first.Pixel(1, 1), CellColour(0));
    }
}

// A sheet named in te reo Maori or French is shown, found, kept on the layer
// and saved under its own name; a picked file shows as it is named.
TEST_F(ModifyIcons, SheetsNamedWithAnyLetterKeepTheirNames)
{
    for (const char* utf8 : {"\xC5\x8Ctaki", "caf\xC3\xA9"}) {
        // Paths, layer names and the dialog service carry the converted bytes, while the form's
        // edit box holds Unicode text. The checks below therefore compare with name on one side
        // and with utf8 on the other.
        const std::string name = platform::Utf8ToCp1252(utf8);
        const std::string start = dir_ / ("app/Icons/" + name + ".bmp");
        WriteSheet(start, 2, 1, 32);
        platform::DeleteTree(dir_ / "user/Icons");
        boxes_.Texts.clear();
        runs_ = 0;
        auto icons = NewItem<TB8RenderElementUserIcons>(nullptr, 3, "icons");
        icons->SetIconsFile(start);
        Script(true, QDialog::Accepted);
        EXPECT_TRUE(c_.EditElement(icons.get())) << utf8;
        // The layer holds a full path, so only the end of the text is compared.
        EXPECT_TRUE(c_.UserIconForm()->EditIconsFile->text().endsWith(QString::fromUtf8(utf8) + ".bmp"))
            << c_.UserIconForm()->EditIconsFile->text().toStdString();
        EXPECT_EQ(runs_, 1) << utf8;
        EXPECT_TRUE(boxes_.Texts.empty()) << (boxes_.Texts.empty() ? "" : boxes_.Texts[0]);
        EXPECT_EQ(icons->GetIconsFile(), start);
        EXPECT_TRUE(platform::FileExists(dir_ / ("user/Icons/" + name + ".bmp"))) << utf8;

        // A second controller is used for the file button, so its dialog service does not replace
        // the fixture's boxes.
        TB8ControlerRenderElementProperties picker;
        OpenAnswer dialogs;
        dialogs.Choice = "/icons/" + name + ".imi";
        picker.SetDialogService(&dialogs);
        TB8GuiREDUserGPSForm* f = picker.UserGPSForm();
        f->EditIconsFile->setText(QString::fromUtf8(utf8) + ".imi");
        f->BtnSelectFile->click();
        // Both directions are covered: the text typed in the box reaches the dialog in converted
        // bytes, and the chosen path comes back as Unicode in the box.
        EXPECT_EQ(dialogs.Seen.FileName, name + ".imi");
        EXPECT_EQ(f->EditIconsFile->text().toStdString(), "/icons/" + std::string(utf8) + ".imi");
    }
}
