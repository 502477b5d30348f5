/*
 * Lets the user edit the icon settings of a map layer, and the icon sheet behind them, in two
 * small dialogs. EditElement picks the dialog by element kind, fills it from the layer, runs it
 * through DialogRunner and writes the values back on acceptance. While a dialog is open, its
 * buttons lead to SelectFile, which changes just the text field, and to ModifyIcons, which edits
 * and saves the sheet itself. The forms are built on first use and reused, so they are filled
 * again before each run.
 */
#include "shell/properties/B8ControlerRenderElementProperties.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "display/layers/B8RenderElementGpsUMD.h"
#include "display/layers/B8RenderElementUserIcons.h"
#include "display/render/QRenderElements.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppServices.h"
#include "foundation/base/QSError.h"
#include "foundation/base/QStrUtils.h"
#include "foundation/files/QControlerIO.h"
#include "foundation/files/QFileUtils.h"
#include "display/render/QBitMapImageGrid.h"
#include "platform/core/Files.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/ImageList.h"
#include "platform/gui/QtConvert.h"
#include "shell/dialogs/B8GuiIconSelectFm.h"

namespace {

// Both buttons are children of the dialog, which deletes them. Their clicks end a modal run with
// Accepted or Rejected, the result EditElement tests for.
void OkCancel(QDialog* d, QPushButton*& ok, QPushButton*& cancel)
{
    ok = new QPushButton("&OK", d);
    cancel = new QPushButton("&Cancel", d);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, d, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
}

constexpr TColor kIconKey = 0xFF00FF;

// A plain prefix test that wants at least one character after the folder, so the folder itself
// does not count and an empty folder holds nothing. The folder must end in a delimiter: "/u/a/"
// rejects "/u/ab/x.bmp", while "/u/a" would accept it.
bool Within(const std::string& path, const std::string& folder)
{
    return !folder.empty() && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0;
}

// Where a changed sheet named `name` is written: the locator's place for
// saving it, which is the user's "Icons" folder unless the name is an
// existing file elsewhere. Only a file of the user's own folder is written;
// anything else (an installed sheet above all) goes to the user's "Icons"
// folder under its bare name. Empty when the locator knows no user folder.
std::string UserIconsTarget(TQControlerIO* io, const std::string& name)
{
    const std::string bare = ExtractFileName(name);
    const std::string user = io->GetUserDataFolder();
    if (bare.empty() || user.empty())
        return {};
    const std::string userFolder = AddPathDelimiter(user);
    std::string path = io->FindInKindFolderForSave(name, true, "Icons", 1);
    if (!Within(path, userFolder))
        path = JoinPath(userFolder, "Icons") + bare;
    return path;
}

// The sheet's icons with their transparent pixels kept transparent, so the
// dialog shows them on its own background and they go back to the sheet as
// the key colour.
void FillIconList(TQBitMapImageGrid32& sheet, platform::TImageList& list)
{
    // The list takes on the sheet's cell size and loses its old contents first, so list index k
    // matches sheet cell k.
    list.SetSize(sheet.GetCellWidth(), sheet.GetCellHeight());
    list.Clear();
    for (int32_t k = 0; k < sheet.GetCount(); ++k) {
        platform::TBitmap32 cell(sheet.GetCellWidth(), sheet.GetCellHeight());
        // The cell starts out filled with the key colour. Pixels that Draw leaves untouched keep
        // it, and AddMasked then takes them as transparent.
        cell.Clear(platform::Color32(platform::ColorToRGB(kIconKey)));
        sheet.Draw(cell, 0, 0, k);
        list.AddMasked(cell, kIconKey);
    }
}

} // namespace

// Builds the widgets only; the two icon buttons get their handlers in UserIconForm. The pointers
// in the form are not owning, as the widgets are children of the dialog.
TB8GuiREDUserIconForm::TB8GuiREDUserIconForm()
{
    setWindowTitle("User Icons Layer Properties");
    resize(515, 71);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(new QLabel("Icons", this));
    EditIconsFile = new QLineEdit(this);
    layout->addWidget(EditIconsFile, 1);
    BtnSelectFile = new QPushButton("...", this);
    BtnModifyIcons = new QPushButton("Modify Icons", this);
    // Must come before the loop below, which adds the two buttons created here.
    OkCancel(this, BtnOK, BtnCancel);
    for (QPushButton* b : {BtnSelectFile, BtnModifyIcons, BtnOK, BtnCancel})
        layout->addWidget(b);
}

TB8GuiREDUserGPSForm::TB8GuiREDUserGPSForm()
{
    setWindowTitle("User GPS Layer Properties");
    resize(437, 106);
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel("Icons Source", this), 0, 0);
    EditIconsFile = new QLineEdit(this);
    layout->addWidget(EditIconsFile, 0, 1, 1, 3);
    BtnSelectFile = new QPushButton("...", this);
    layout->addWidget(BtnSelectFile, 0, 4);
    layout->addWidget(new QLabel("Icons Width", this), 1, 0);
    SpinEditIconWidth = new QSpinBox(this);
    layout->addWidget(SpinEditIconWidth, 1, 1);
    layout->addWidget(new QLabel("Icons Height", this), 1, 2);
    SpinEditIconHeight = new QSpinBox(this);
    layout->addWidget(SpinEditIconHeight, 1, 3);
    for (QSpinBox* s : {SpinEditIconWidth, SpinEditIconHeight}) {
        // Holds both sizes to 8 to 64, which also lets EditElement narrow them to int16_t without
        // loss.
        s->setRange(8, 64);
        s->setValue(32);
    }
    BtnModifyIcons = new QPushButton("Modify Icons", this);
    OkCancel(this, BtnOK, BtnCancel);
    // Created without a parent; addLayout below hands it to the grid, where it spans the five
    // columns of row 2.
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    for (QPushButton* b : {BtnModifyIcons, BtnOK, BtnCancel})
        buttons->addWidget(b);
    layout->addLayout(buttons, 2, 0, 1, 5);
}

// Request 0 gives null until request 1 has created the object. Request 2 destroys it together with
// its forms, so pointers taken earlier are dead, and the next request 1 starts with the default
// DialogRunner and no dialog service set.
TB8ControlerRenderElementProperties* TB8ControlerRenderElementProperties::AccessInstance(int request)
{
    static std::unique_ptr<TB8ControlerRenderElementProperties> instance;
    switch (request) {
    case 0: return instance.get();
    case 1:
        if (!instance)
            instance = std::make_unique<TB8ControlerRenderElementProperties>();
        return instance.get();
    case 2: instance.reset(); return nullptr;
    default: throw EQSError("Illegal request " + std::to_string(request) + " in AccessInstance");
    }
}

TB8GuiREDUserIconForm* TB8ControlerRenderElementProperties::UserIconForm()
{
    // The handlers are connected in the creating branch, so reusing the form does not connect them
    // twice. They capture this, which is sound because this object owns the form and so outlives
    // it.
    if (!IconForm) {
        IconForm = std::make_unique<TB8GuiREDUserIconForm>();
        QObject::connect(IconForm->BtnSelectFile, &QPushButton::clicked, IconForm.get(),
                         [this] { SelectFile(IconForm->EditIconsFile, "Icon Files|*.BMP"); });
        // This form has no size fields, so the sheet is cut into cells of 32 by 32.
        QObject::connect(IconForm->BtnModifyIcons, &QPushButton::clicked, IconForm.get(),
                         [this] { ModifyIcons(IconForm->EditIconsFile, 32, 32); });
    }
    return IconForm.get();
}

TB8GuiREDUserGPSForm* TB8ControlerRenderElementProperties::UserGPSForm()
{
    if (!GPSForm) {
        GPSForm = std::make_unique<TB8GuiREDUserGPSForm>();
        QObject::connect(GPSForm->BtnSelectFile, &QPushButton::clicked, GPSForm.get(),
                         [this] { SelectFile(GPSForm->EditIconsFile, "IMI Files|*.imi|BMP Files|*.bmp"); });
        // The spin boxes are read at the click, so a size just typed applies to the sheet before
        // the dialog is confirmed.
        QObject::connect(GPSForm->BtnModifyIcons, &QPushButton::clicked, GPSForm.get(), [this] {
            ModifyIcons(GPSForm->EditIconsFile, GPSForm->SpinEditIconWidth->value(),
                        GPSForm->SpinEditIconHeight->value());
        });
    }
    return GPSForm.get();
}

void TB8ControlerRenderElementProperties::SelectFile(QLineEdit* edit, const std::string& filter)
{
    // The program's open dialog when none was given, as the other dialogs.
    TQDialogService* dialogs = Service();
    if (!dialogs || !edit)
        return;
    TQOpenDialogState st;
    st.Title = "Select Icons File";
    st.DefaultExt = "bmp";
    st.FileName = platform::FromQ(edit->text());
    st.Filter = filter;
    // Cancelling, or an empty name, leaves the field as it was. The layer itself sees a new name
    // only when the properties dialog is accepted.
    if (dialogs->ExecuteOpenDialog(st) && !st.FileName.empty())
        edit->setText(platform::ToQ(st.FileName));
}

TQDialogService* TB8ControlerRenderElementProperties::Service()
{
    // A service that was set wins and stays the property of whoever set it. Otherwise one is made
    // at the first need and kept, and callers still test the result for null.
    if (Dialogs)
        return Dialogs;
    if (!OwnDialogs)
        OwnDialogs = MakeDialogService();
    return OwnDialogs.get();
}

void TB8ControlerRenderElementProperties::ShowError(const std::string& text)
{
    if (TQDialogService* d = Service())
        d->MessageBox(text, TQMsgKind::Error, TQMsgButtons::OK);
}

// Runs in stages that each can end it: locate the sheet, load it, let the user change a copy in an
// image list, then save. Nothing is written to disk unless an icon was added and the dialog
// accepted.
void TB8ControlerRenderElementProperties::ModifyIcons(QLineEdit* edit, int cellWidth, int cellHeight)
{
    if (!edit)
        return;
    TQControlerIO* io = TQControlerIO::Instance();
    const std::string located = io->FindIconFile(platform::FromQ(edit->text()));
    if (located.empty() || !platform::FileExists(located)) {
        ShowError("Unable to locate icons file.");
        return;
    }
    TQBitMapImageGrid32 sheet;
    sheet.SetCellWidth(cellWidth);
    sheet.SetCellHeight(cellHeight);
    bool loaded = false;
    // An exception, a false result and a sheet without cells all end in the same message.
    try {
        loaded = sheet.LoadFromFile(located, kIconKey, false, true) && sheet.GetCount() > 0;
    } catch (const std::exception&) {
        loaded = false;
    }
    if (!loaded) {
        ShowError("Unable to load icons file.");
        return;
    }
    platform::TImageList list(cellWidth, cellHeight);
    FillIconList(sheet, list);

    // The form is shared: it is told about this list only while it is shown
    // (a later list at the same address would otherwise not be loaded), and
    // its add button and Added flag are put back for the next caller.
    TB8GuiIconSelectForm* form = TB8ControlerCommonDialogs::Instance()->IconSelectForm();
    // Declared after list and so destroyed before it: the form lets go of the list while it still
    // exists, on each return below and when an exception passes through.
    struct Restore {
        TB8GuiIconSelectForm* Form;
        ~Restore()
        {
            Form->LoadIcons(nullptr, false, nullptr);
            Form->SetAddIconVisible(false);
        }
    } restore{form};
    form->LoadIcons(nullptr, false, nullptr);
    form->LoadIcons(&list, false, nullptr);
    form->SetAddIconVisible(true);
    // Cleared before the run, so an Added left over from an earlier caller cannot cause a save.
    form->Added = false;
    // Without a runner the dialog counts as cancelled.
    const bool accepted = DialogRunner && DialogRunner(*form) == QDialog::Accepted;
    if (!accepted || !form->Added)
        return;
    sheet.LoadFromImageList(&list, true);

    std::string name = platform::FromQ(edit->text());
    // Only the default sheet's name brings up the question. An answer other than Yes, or no
    // service to ask with, keeps the name.
    if (SameTextAscii(ExtractFileName(name), kDefaultUserIconsFile)) {
        TQDialogService* d = Service();
        if (d && d->MessageBox("Do you want to save the icon changes to a file other than the default Brakon user "
                               "icon file (recommended)?",
                               TQMsgKind::Confirmation, TQMsgButtons::YesNo) == TQMsgResult::Yes) {
            name = io->MakeUserFileName("Icons", "BrakonUserIcons", true, "bmp");
            if (name.empty()) {
                ShowError("Unable to save icons file.");
                return;
            }
            // Shows the new name in the properties dialog, so accepting that dialog points the
            // layer to the new sheet.
            edit->setText(platform::ToQ(name));
        }
    }
    const std::string target = UserIconsTarget(io, name);
    // The tests run in this order and stop at the first failure: a target must be known, its
    // folder must exist or be created, and then the sheet is written. The message names the path
    // when there is one.
    if (target.empty() || !platform::ForceDirectories(ExtractFilePath(target)) || !sheet.SaveToFile(target))
        ShowError("Unable to save icons file" + (target.empty() ? std::string() : " (" + target + ")") + ".");
}

bool TB8ControlerRenderElementProperties::EditElement(TQCItem* element)
{
    // The cast gives null for a null element too, so a missing item and one that is no render
    // element leave the same way.
    auto* re = dynamic_cast<TQCBaseRenderElement*>(element);
    if (!re)
        return false;
    bool confirmed = false;
    // The kind number chooses the dialog and the cast in each case confirms the class, so an
    // element whose kind and class disagree is refused before a form is shown.
    switch (re->GetElementKind()) {
    case 2:
    case 16: {
        auto* icons = dynamic_cast<TB8RenderElementUserIcons*>(re);
        if (!icons)
            return false;
        TB8GuiREDUserIconForm* f = UserIconForm();
        f->EditIconsFile->setText(platform::ToQ(icons->GetIconsFile()));
        confirmed = DialogRunner && DialogRunner(*f) == QDialog::Accepted;
        if (confirmed)
            icons->SetIconsFile(platform::FromQ(f->EditIconsFile->text()));
        break;
    }
    case 25: {
        auto* gps = dynamic_cast<TB8RenderElementGpsUMD*>(re);
        if (!gps)
            return false;
        TB8GuiREDUserGPSForm* f = UserGPSForm();
        f->EditIconsFile->setText(platform::ToQ(gps->GetIconsFile()));
        // The spin box pulls a value outside 8 to 64 to the nearest limit: a stored width of 100
        // shows as 64, and accepting writes 64 back.
        f->SpinEditIconWidth->setValue(gps->GetIconWidth());
        f->SpinEditIconHeight->setValue(gps->GetIconHeight());
        confirmed = DialogRunner && DialogRunner(*f) == QDialog::Accepted;
        if (confirmed) {
            gps->SetIconsFile(platform::FromQ(f->EditIconsFile->text()));
            gps->SetIconWidth(static_cast<int16_t>(f->SpinEditIconWidth->value()));
            gps->SetIconHeight(static_cast<int16_t>(f->SpinEditIconHeight->value()));
        }
        break;
    }
    default:
        return false;
    }
    // Posted after the setters have run, so a receiver that redraws reads the new values. A
    // cancelled dialog posts nothing.
    if (confirmed)
        TB8ControlerMsg::Instance()->Post(this, {msgMapDataChanged});
    return confirmed;
}
