/*
 * Lays out three modal dialogs and fills the restore dialog's list; writing and restoring are left
 * to whoever executes them. Folder choices run through one selection function, which opens the
 * platform's folder dialog unless a replacement has been set. In the restore dialog SetFolder is
 * the entry point: it reads the containers, keeps them in Files and makes one row for each, and
 * Selected maps the chosen row back to its entry. The caller sets DefaultFolder and the starting
 * values after construction, since the constructors leave the folder edits empty.
 */
#include "exchange/backup/B8GuiBackupForms.h"
#include "platform/gui/QtConvert.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "exchange/backup/B8ControlerUDB.h"
#include "foundation/files/QFileUtils.h"
#include "platform/core/CodePage.h"
#include "platform/gui/EventErrors.h"
#include "platform/gui/FileDialog.h"

namespace {

using platform::ToQ;
using platform::FromQ;

// Holds the replacement for the folder dialog. Being local to the function, it is built at the
// first call, so no order of static initialisation matters. An empty function means the platform's
// dialog.
TB8SelectFolder& FolderSelection() {
    static TB8SelectFolder select;
    return select;
}

// A read-only folder edit with its "..." button, under a caption.
QWidget* FolderRow(const char* caption, QLineEdit*& edit, QPushButton*& browse) {
    // The widgets start without a parent. Adding the returned box to a dialog's layout hands it to
    // the dialog, which then frees the edit and button that the form's own pointers name.
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(caption));
    auto* row = new QHBoxLayout;
    edit = new QLineEdit;
    edit->setReadOnly(true);
    browse = new QPushButton("...");
    browse->setFixedWidth(30);
    row->addWidget(edit);
    row->addWidget(browse);
    layout->addLayout(row);
    return box;
}

QHBoxLayout* Buttons(std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout;
    bool first = true;
    for (QPushButton* b : buttons) {
        // With three buttons the first stays at the left edge and a stretch precedes each of the
        // others; with two, a stretch precedes both, so nothing sticks to the left.
        if (!first || buttons.size() < 3) row->addStretch();
        row->addWidget(b);
        first = false;
    }
    return row;
}

void ChooseInto(QWidget* parent, QLineEdit* edit) {
    // The selection works on a copy, so a cancelled one leaves the edit as it was.
    std::string folder = FromQ(edit->text());
    if (SelectBackupFolder(parent, folder)) edit->setText(ToQ(AddPathDelimiter(folder)));
}

} // namespace

// Passing an empty function brings the platform's dialog back.
void SetBackupFolderSelection(TB8SelectFolder select) { FolderSelection() = std::move(select); }

// The folder goes in as the starting point and comes out as the choice. When the platform's dialog
// is cancelled it is left unchanged and the result is false.
bool SelectBackupFolder(QWidget* parent, std::string& folder) {
    if (FolderSelection()) return FolderSelection()(folder);
    platform::FileDialogSpec spec;
    spec.Folder = true;
    spec.Title = "Select Backup File Location";
    spec.InitialFolder = folder;
    // An empty name counts as cancelled, so callers never add a path delimiter to nothing.
    if (!platform::RunFileDialog(spec, parent) || spec.FileName.empty()) return false;
    folder = spec.FileName;
    return true;
}

TB8GuiBackupForm::TB8GuiBackupForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Brakon Backup");
    Comment = new QLineEdit;
    // The limit counts UTF-16 units of the edit, not bytes in the container.
    Comment->setMaxLength(kBackupCommentMax);
    static const char* const kCaptions[btCount] = {"Include User Map Data", "Include User Icons",
                                                   "Include User Gotos", "Include User Schemes"};
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Description/Comment"));
    layout->addWidget(Comment);
    layout->addWidget(FolderRow("Backup Target Path", Path, Browse));
    for (int t = 0; t < btCount; ++t) {
        Include[t] = new QCheckBox(kCaptions[t]);
        Include[t]->setChecked(t == btMapData || t == btIcons);
        layout->addWidget(Include[t]);
    }
    DefaultPath = new QPushButton("&Default Backup Path");
    Cancel = new QPushButton("&Cancel");
    MakeBackup = new QPushButton("Make &Backup");
    MakeBackup->setDefault(true);
    layout->addLayout(Buttons({DefaultPath, Cancel, MakeBackup}));
    // Errors are caught inside the slot because an exception must not travel through Qt's event
    // loop; RunReportingErrors hands them to the program's error path.
    connect(Browse, &QPushButton::clicked, this,
            [this] { platform::RunReportingErrors([&] { ChooseInto(this, Path); }); });
    // DefaultFolder is read at the click, so a value set after construction is the one used.
    connect(DefaultPath, &QPushButton::clicked, this,
            [this] { platform::RunReportingErrors([&] { Path->setText(ToQ(DefaultFolder)); }); });
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(MakeBackup, &QPushButton::clicked, this, &QDialog::accept);
    // The height comes from the finished layout, so this has to follow the last added widget.
    setFixedSize(420, sizeHint().height());
}

TB8GuiBackupRestoreForm::TB8GuiBackupRestoreForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Brakon Restore from Backup");
    setMinimumSize(400, 380);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FolderRow("Backup Source Path", Path, Browse));
    layout->addWidget(new QLabel("Available Backup(s)"));
    List = new QTreeWidget;
    List->setRootIsDecorated(false);
    // SetFolder fills its cells in this same order; a change here needs the same change there.
    List->setHeaderLabels({"Backup Date", "Backup Comment", "Map Data", "Icons", "Gotos", "Schemes"});
    List->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(List, 1);
    static const char* const kCaptions[btCount] = {"Restore User Map Data", "Restore User Icons",
                                                   "Restore User Gotos", "Restore User Schemes"};
    for (int t = 0; t < btCount; ++t) {
        Restore[t] = new QCheckBox(kCaptions[t]);
        Restore[t]->setChecked(t == btMapData || t == btIcons);
        layout->addWidget(Restore[t]);
    }
    UseDefault = new QPushButton("Use &Default Path");
    Cancel = new QPushButton("&Cancel");
    RestoreButton = new QPushButton("Restore &Backup");
    RestoreButton->setDefault(true);
    layout->addLayout(Buttons({UseDefault, Cancel, RestoreButton}));
    // Choosing a folder lists it again at once; cancelling keeps the present list and selection.
    connect(Browse, &QPushButton::clicked, this, [this] {
        platform::RunReportingErrors([this] {
            std::string folder = Folder();
            if (SelectBackupFolder(this, folder)) SetFolder(AddPathDelimiter(folder));
        });
    });
    connect(UseDefault, &QPushButton::clicked, this,
            [this] { platform::RunReportingErrors([&] { SetFolder(DefaultFolder); }); });
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(RestoreButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(List, &QTreeWidget::itemSelectionChanged, this,
            [this] { platform::RunReportingErrors([&] { UpdateButtons(); }); });
    resize(520, 420);
    // No selection signal has come yet, so this call is what disables the restore button at the
    // start.
    UpdateButtons();
}

// Replaces Files, which ends the life of every pointer Selected returned before.
void TB8GuiBackupRestoreForm::SetFolder(const std::string& folder) {
    Path->setText(ToQ(folder));
    Files = TB8ControlerUDB::ListBackups(folder);
    List->clear();
    for (size_t i = 0; i < Files.size(); ++i) {
        const TB8BackupFile& f = Files[i];
        QStringList cells{ToQ(FormatBackupTime(f.Created, "yyyy/mm/dd hh:mm")), ToQ(f.Comment)};
        for (int t : {btMapData, btIcons, btGotos, btSchemes}) cells << (f.Has[t] ? "Yes" : "No");
        auto* row = new QTreeWidgetItem(cells);
        // The row carries its index into Files, so Selected does not depend on where the row
        // stands in the list.
        row->setData(0, Qt::UserRole, static_cast<int>(i));
        List->addTopLevelItem(row);
    }
    UpdateButtons();
}

std::string TB8GuiBackupRestoreForm::Folder() const { return FromQ(Path->text()); }

// The pointer leads into Files and holds until the next SetFolder. Null comes back for no
// selection, an index out of range or a container that is not Valid, so callers must check it.
const TB8BackupFile* TB8GuiBackupRestoreForm::Selected() const {
    const QList<QTreeWidgetItem*> rows = List->selectedItems();
    if (rows.size() != 1) return nullptr;
    const int i = rows.front()->data(0, Qt::UserRole).toInt();
    return i >= 0 && i < static_cast<int>(Files.size()) && Files[static_cast<size_t>(i)].Valid
               ? &Files[static_cast<size_t>(i)]
               : nullptr;
}

// Counts selected rows only; whether the container is valid is decided in Selected.
void TB8GuiBackupRestoreForm::UpdateButtons() { RestoreButton->setEnabled(List->selectedItems().size() == 1); }

// Neither the ticks nor the minutes are preset here; the caller copies the settings in before
// showing the dialog and reads them back after OK.
TB8GuiBackupOptionsForm::TB8GuiBackupOptionsForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Brakon Backup Options");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FolderRow("Default Backup Path", Path, Browse));
    Automatic = new QGroupBox("Automatic Backup");
    auto* group = new QVBoxLayout(Automatic);
    auto* every = new QHBoxLayout;
    // The check box of the group switches automatic backup.
    Automatic->setCheckable(true);
    // Unticking the group box disables the widgets inside it, but their values stay and can still
    // be read.
    every->addWidget(new QLabel("Make automatic user data Backup every"));
    Minutes = new QSpinBox;
    // The same bounds as TB8ControlerUDB::LimitInterval; if they drift apart, the dialog could
    // offer minutes that the controller changes.
    Minutes->setRange(10, 120);
    every->addWidget(Minutes);
    every->addWidget(new QLabel("minutes"));
    group->addLayout(every);
    static const char* const kCaptions[btCount] = {"Include User Map Data", "Include User Icons",
                                                   "Include User Gotos", "Include User Schemes"};
    for (int t = 0; t < btCount; ++t) {
        Include[t] = new QCheckBox(kCaptions[t]);
        group->addWidget(Include[t]);
    }
    layout->addWidget(Automatic);
    Cancel = new QPushButton("&Cancel");
    OK = new QPushButton("&OK");
    OK->setDefault(true);
    layout->addLayout(Buttons({Cancel, OK}));
    connect(Browse, &QPushButton::clicked, this,
            [this] { platform::RunReportingErrors([&] { ChooseInto(this, Path); }); });
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(OK, &QPushButton::clicked, this, &QDialog::accept);
    setFixedSize(420, sizeHint().height());
}
