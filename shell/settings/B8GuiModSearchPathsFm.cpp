/*
 * Edits a list of search folders, either in a Qt window or through a runner that takes the
 * window's place. The button handlers work on PathText and the list, not on widgets, so the window
 * copies its edit line into PathText before a handler runs and redraws from the form afterwards.
 * Entries enter the list through AddPath, which normalises them and refuses duplicates, and
 * IndexOfPath relies on that when it compares. Adding or removing by button sets Modified, whereas
 * SetPaths leaves it alone.
 */
#include "shell/settings/B8GuiModSearchPathsFm.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/app/QAppServices.h"
#include "foundation/files/QFileUtils.h"
#include "platform/core/Files.h"
#include "platform/core/Letters.h"
#include "platform/gui/QtConvert.h"

namespace {
// One runner is shared by all forms. It starts empty, which is what makes ShowModal open a real
// window.
TB8GuiModSearchPathsForm::TRunner& Runner() {
    static TB8GuiModSearchPathsForm::TRunner runner;
    return runner;
}
const char* const kInvalidPath = "Please specify a valid path and try again.";
} // namespace

// Both are defined here because DialogService points to a class the header only declares, and
// unique_ptr needs the complete type to delete it.
TB8GuiModSearchPathsForm::TB8GuiModSearchPathsForm() = default;
TB8GuiModSearchPathsForm::~TB8GuiModSearchPathsForm() = default;

void TB8GuiModSearchPathsForm::SetRunner(TRunner R) { Runner() = std::move(R); }

TQDialogService* TB8GuiModSearchPathsForm::Dialogs() {
    // Created at first use and then kept. A null result leaves the pointer empty, so callers test
    // it and the next call tries again.
    if (!DialogService) DialogService = MakeDialogService();
    return DialogService.get();
}

void TB8GuiModSearchPathsForm::Message(const std::string& Text) {
    if (TQDialogService* d = Dialogs()) d->MessageBox(Text, TQMsgKind::Information, TQMsgButtons::OK);
}

int TB8GuiModSearchPathsForm::IndexOfPath(const std::string& Path) const {
    // Case is compared by letters: "CAFÉ" and "ŌTAKI" are "café" and "ōtaki".
    const std::string folder = platform::UpperCaseLetters(AddPathDelimiter(Path));
    // Stored entries already end in a delimiter, so only the argument had to be given one before
    // the comparison.
    for (size_t i = 0; i < Paths.size(); ++i)
        if (platform::UpperCaseLetters(Paths[i]) == folder) return static_cast<int>(i);
    return -1;
}

int TB8GuiModSearchPathsForm::AddPath(const std::string& Path) {
    const std::string folder = AddPathDelimiter(Path);
    if (folder.empty()) return -1;
    const int index = IndexOfPath(folder);
    if (index >= 0) return index;
    Paths.push_back(folder);
    return static_cast<int>(Paths.size()) - 1;
}

void TB8GuiModSearchPathsForm::SetPaths(const TQStringList& List) {
    Paths.clear();
    for (const std::string& p : List) AddPath(p);
}

void TB8GuiModSearchPathsForm::ListClicked(int Index) {
    if (Index >= 0 && Index < static_cast<int>(Paths.size())) PathText = Paths[static_cast<size_t>(Index)];
}

void TB8GuiModSearchPathsForm::BrowseClicked() {
    TQDialogService* d = Dialogs();
    if (!d) return;
    TQOpenDialogState state;
    state.Title = "Select Map Data File";
    state.Filter = "Map Data Files|*.cme;*.cmi|All Files|*.*";
    state.InitialDir = PathText;
    // Only the folder of the chosen file is kept, and it joins the list no sooner than "Add Path"
    // is pressed. Cancelling leaves PathText as it was.
    if (d->ExecuteOpenDialog(state)) PathText = ExtractFilePath(state.FileName);
}

void TB8GuiModSearchPathsForm::AddPathClicked() {
    const std::string folder = AddPathDelimiter(PathText);
    if (folder.empty() || !platform::DirectoryExists(folder)) return Message(kInvalidPath);
    // AddPath would quietly return the old index for a duplicate, so it is caught here to tell the
    // user and leave Modified unchanged.
    if (IndexOfPath(folder) >= 0) return Message("Specified path already in the list.");
    AddPath(folder);
    Modified = true;
}

void TB8GuiModSearchPathsForm::RemovePathClicked() {
    // The folder need not exist on disk, so an entry whose folder has gone can still be removed.
    const int index = IndexOfPath(PathText);
    if (index < 0) return Message(kInvalidPath);
    Paths.erase(Paths.begin() + index);
    Modified = true;
}

void TB8GuiModSearchPathsForm::ShowModal() {
    if (Runner()) return Runner()(*this);
    QDialog dialog;
    dialog.setWindowTitle("Modify Search Paths");
    dialog.setMinimumSize(400, 250);
    auto* list = new QListWidget(&dialog);
    auto* edit = new QLineEdit(&dialog);
    auto* browse = new QPushButton("...", &dialog);
    auto* remove = new QPushButton("Remove Path", &dialog);
    auto* add = new QPushButton("Add Path", &dialog);
    auto* close = new QPushButton("Close", &dialog);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(list);
    auto* line = new QHBoxLayout;
    line->addWidget(edit);
    line->addWidget(browse);
    layout->addLayout(line);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(remove);
    buttons->addWidget(add);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
    auto refill = [&] {
        list->clear();
        for (const std::string& p : Paths) list->addItem(platform::ToQ(p));
    };
    auto fromEdit = [&] { PathText = platform::FromQ(edit->text()); };
    auto toEdit = [&] { edit->setText(platform::ToQ(PathText)); };
    refill();
    // The handlers hold references to locals of this method, which stay valid because exec returns
    // only once the dialog has closed.
    QObject::connect(list, &QListWidget::itemClicked, &dialog, [&](QListWidgetItem* item) {
        ListClicked(list->row(item));
        toEdit();
    });
    QObject::connect(browse, &QPushButton::clicked, &dialog, [&] {
        // Typed text lives only in the widget until this copy; without it the handler would work
        // on the old PathText.
        fromEdit();
        BrowseClicked();
        toEdit();
    });
    QObject::connect(add, &QPushButton::clicked, &dialog, [&] {
        fromEdit();
        AddPathClicked();
        refill();
    });
    QObject::connect(remove, &QPushButton::clicked, &dialog, [&] {
        fromEdit();
        RemovePathClicked();
        refill();
    });
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    dialog.exec();
}
