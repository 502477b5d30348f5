/*
 * Builds and runs two modal dialogs: one picks a shapefile to import or link, the other an export
 * target and the attribute fields that go with it. The caller prepares a form, calls Execute and,
 * when that returns true, reads the choices through the getters. The export form keeps its fields
 * in four parallel string lists, one row per field across all four. The field commands and quick
 * configurations change these lists and then call RebuildList, which copies them into the visible
 * table, so the lists are the data and the table only shows them.
 */
#include "exchange/shapefiles/B8GuiSHPForms.h"
#include "platform/gui/QtConvert.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdlib>

#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/objects/QMOAttributeFields.h"
#include "platform/core/CodePage.h"
#include "platform/gui/FileDialog.h"
#include "foundation/files/QFileUtils.h"
#include "platform/gui/EventErrors.h"
#include "shell/dialogs/B8GuiQMOFieldEditForm.h"

namespace {

using platform::ToQ;
using platform::FromQ;

// Entries are added in index order, so a position in the box is also the projection index that
// ProjectionIndexOf returns.
void FillProjections(QComboBox* box) {
    for (int i = 0; i < GetProjectionCount(); ++i) box->addItem(ToQ(GetProjectionDisplayName(i)));
    box->setCurrentIndex(0);
}

// The list index handed to the converter: 1 to 3 as chosen, else NZTM.
int ProjectionIndexOf(const QComboBox* box) {
    const int i = box->currentIndex();
    // The result stays within 0 to 3: a box with no choice reports -1, which becomes 0 too.
    return i >= 1 && i <= 3 ? i : 0;
}

// Insert, F2 and Delete act on the field list.
class FieldKeys : public QObject {
public:
    FieldKeys(TB8GuiSHPExportForm* form, QObject* parent) : QObject(parent), Form(form) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Returning true below swallows the key, so the tree does not also react to it, for
        // instance to F2. With no current row SelectedRow gives -1, which EditField and
        // DeleteField refuse.
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Insert: Form->AddField(); return true;
        case Qt::Key_F2: Form->EditField(Form->SelectedRow()); return true;
        case Qt::Key_Delete: Form->DeleteField(Form->SelectedRow()); return true;
        default: return QObject::eventFilter(watched, event);
        }
    }

private:
    TB8GuiSHPExportForm* Form;
};

} // namespace

// --- Import -----------------------------------------------------------------------

TB8GuiSHPImportForm::TB8GuiSHPImportForm(QWidget* parent) {
    Dialog = new QDialog(parent);
    Dialog->setWindowTitle("Import SHP file");
    // The widgets are created without a parent; the layout set on Dialog adopts them, so they are
    // deleted together with it.
    EditFile = new QLineEdit;
    BtnBrowse = new QPushButton("...");
    BtnBrowse->setFixedWidth(28);
    ComboProjection = new QComboBox;
    FillProjections(ComboProjection);
    EditRestrict = new QLineEdit("0");
    BtnConfirm = new QPushButton("&Import");
    BtnConfirm->setDefault(true);
    BtnCancel = new QPushButton("&Cancel");
    auto* file = new QHBoxLayout;
    file->addWidget(EditFile);
    file->addWidget(BtnBrowse);
    auto* form = new QFormLayout;
    form->addRow("SHP File", file);
    form->addRow("Projection", ComboProjection);
    form->addRow("Restrict To", EditRestrict);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnConfirm);
    buttons->addWidget(BtnCancel);
    auto* all = new QVBoxLayout(Dialog);
    all->addLayout(form);
    all->addLayout(buttons);
    // Must come after the layouts are filled, since the height is taken from their size hint.
    Dialog->resize(420, Dialog->sizeHint().height());
    // Accepting closes the dialog with whatever was typed; checking the file name and the number
    // is left to the caller.
    QObject::connect(BtnConfirm, &QPushButton::clicked, Dialog, &QDialog::accept);
    QObject::connect(BtnCancel, &QPushButton::clicked, Dialog, &QDialog::reject);
    QObject::connect(BtnBrowse, &QPushButton::clicked, Dialog, [this] {
        platform::RunReportingErrors([this] {
            // The program's file dialog: it never reads the listed files.
            platform::FileDialogSpec spec;
            spec.Title = "Select SHP File";
            // The dialog starts from the name already typed and its folder. The edit changes only
            // on a confirmed, non-empty choice, so cancelling keeps the typed text.
            spec.FileName = platform::FromQ(EditFile->text());
            spec.InitialFolder = ExtractFilePath(spec.FileName);
            spec.Filter = "SHP files|*.shp";
            spec.Options = platform::fdoFileMustExist;
            if (platform::RunFileDialog(spec, Dialog) && !spec.FileName.empty())
                EditFile->setText(platform::ToQ(spec.FileName));
        });
    });
}

TB8GuiSHPImportForm::~TB8GuiSHPImportForm() { delete Dialog; }

// One form serves both import and link, so this and PrepareForLink each set the title and the
// button, and either can follow the other. File name, projection and restriction carry over from
// the last run.
void TB8GuiSHPImportForm::PrepareForImport() {
    Dialog->setWindowTitle("Import SHP File");
    BtnConfirm->setText("&Import");
}

void TB8GuiSHPImportForm::PrepareForLink() {
    Dialog->setWindowTitle("Link SHP File");
    BtnConfirm->setText("&Link");
}

bool TB8GuiSHPImportForm::Execute() { return Dialog->exec() == QDialog::Accepted; }
std::string TB8GuiSHPImportForm::GetFileName() const { return FromQ(EditFile->text()); }
void TB8GuiSHPImportForm::SetFileName(const std::string& name) { EditFile->setText(ToQ(name)); }
int TB8GuiSHPImportForm::GetProjectionIndex() const { return ProjectionIndexOf(ComboProjection); }

// Gives the typed number as it stands: " 12 " gives 12, while an empty field or "abc" gives -1.
// The caller must treat -1 as no restriction, like the default 0.
int TB8GuiSHPImportForm::GetRestrictTo() const {
    bool ok = false;
    const int n = EditRestrict->text().trimmed().toInt(&ok);
    return ok ? n : -1;
}

// --- Export -----------------------------------------------------------------------

const char* const TB8GuiSHPExportForm::BuiltInConfiguration =
    "Emissions Trading Scheme|CAA_NUM%CAA number%N%9|FOREST_NUM%Forest number%N%9|COMP_NUM%Compartment number%N%9|"
    "SPECIES%Species%C%50|YEAR_PLANT%Year established%N%9";

TB8GuiSHPExportForm::TB8GuiSHPExportForm(QWidget* parent) {
    Dialog = new QDialog(parent);
    Dialog->setWindowTitle("Export SHP file");
    Pages = new QTabWidget;
    auto* filePage = new QWidget;
    EditTarget = new QLineEdit;
    BtnBrowse = new QPushButton("...");
    BtnBrowse->setFixedWidth(28);
    ComboProjection = new QComboBox;
    FillProjections(ComboProjection);
    ComboExportType = new QComboBox;
    ComboExportType->addItems({"Polylines", "Polygons"});
    // Starts on "Polygons". ExportsPolygons tests for position 1, so the order of the two entries
    // must not change.
    ComboExportType->setCurrentIndex(1);
    auto* target = new QHBoxLayout;
    target->addWidget(EditTarget);
    target->addWidget(BtnBrowse);
    auto* fileForm = new QFormLayout(filePage);
    fileForm->addRow("Target", target);
    fileForm->addRow("Projection", ComboProjection);
    fileForm->addRow("Export Type", ComboExportType);
    Pages->addTab(filePage, "SHP File");

    auto* fieldsPage = new QWidget;
    List = new QTreeWidget;
    List->setRootIsDecorated(false);
    List->setHeaderLabels({"Field Database Name", "Field Display Name", "Field Type", "Field Length"});
    List->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter is a child of the list and goes away with it; it only borrows the pointer to this
    // form.
    List->installEventFilter(new FieldKeys(this, List));
    BtnAdd = new QPushButton("Add Field");
    BtnEdit = new QPushButton("Edit Field");
    BtnDelete = new QPushButton("Delete Field");
    auto* fieldButtons = new QHBoxLayout;
    fieldButtons->addWidget(BtnAdd);
    fieldButtons->addWidget(BtnEdit);
    fieldButtons->addWidget(BtnDelete);
    fieldButtons->addStretch();
    auto* fieldsLayout = new QVBoxLayout(fieldsPage);
    fieldsLayout->addWidget(List);
    fieldsLayout->addLayout(fieldButtons);
    Pages->addTab(fieldsPage, "DBF Fields");
    Popup = new QMenu(List);
    QuickMenu = Popup->addMenu("Quick Field Configuration");
    Popup->addSeparator();
    QAction* clear = Popup->addAction("Clear Fields");

    BtnConfirm = new QPushButton("&Export");
    BtnConfirm->setDefault(true);
    BtnCancel = new QPushButton("&Cancel");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnConfirm);
    buttons->addWidget(BtnCancel);
    auto* all = new QVBoxLayout(Dialog);
    all->addWidget(Pages);
    all->addLayout(buttons);
    Dialog->resize(520, 360);

    QObject::connect(BtnConfirm, &QPushButton::clicked, Dialog, &QDialog::accept);
    QObject::connect(BtnCancel, &QPushButton::clicked, Dialog, &QDialog::reject);
    // The field table's commands report a failure instead of passing it on.
    QObject::connect(BtnAdd, &QPushButton::clicked, Dialog, [this] { platform::RunReportingErrors([this] { AddField(); }); });
    QObject::connect(BtnEdit, &QPushButton::clicked, Dialog,
                     [this] { platform::RunReportingErrors([this] { EditField(SelectedRow()); }); });
    QObject::connect(BtnDelete, &QPushButton::clicked, Dialog,
                     [this] { platform::RunReportingErrors([this] { DeleteField(SelectedRow()); }); });
    QObject::connect(clear, &QAction::triggered, Dialog, [this] { platform::RunReportingErrors([this] { ClearFields(); }); });
    // The submenu is filled at each opening, so configurations added since the last time appear.
    QObject::connect(Popup, &QMenu::aboutToShow, Dialog,
                     [this] { platform::RunReportingErrors([this] { FillQuickMenu(); }); });
    QObject::connect(List, &QWidget::customContextMenuRequested, Dialog,
                     [this](const QPoint& p) { Popup->popup(List->viewport()->mapToGlobal(p)); });
    QObject::connect(BtnBrowse, &QPushButton::clicked, Dialog, [this] {
        platform::RunReportingErrors([this] {
            platform::FileDialogSpec spec;
            spec.Save = true;
            spec.Title = "Choose SHP Filename";
            spec.FileName = platform::FromQ(EditTarget->text());
            spec.InitialFolder = ExtractFilePath(spec.FileName);
            spec.Filter = "SHP Files|*.shp";
            spec.Options = platform::fdoOverwritePrompt;
            if (!platform::RunFileDialog(spec, Dialog) || spec.FileName.empty()) return;
            QString name = platform::ToQ(spec.FileName);
            // The extension is added only when absent, in any letter case: "trees" becomes
            // "trees.shp", and "TREES.SHP" stays as it is.
            if (!name.endsWith(".shp", Qt::CaseInsensitive)) name += ".shp";
            EditTarget->setText(name);
        });
    });
}

TB8GuiSHPExportForm::~TB8GuiSHPExportForm() {
    // In the opposite order Qt would delete the editor's dialog along with ours while Editor still
    // referred to it.
    Editor.reset(); // its dialog is a child of ours
    delete Dialog;
}

// Each run starts on the file page. The table is rebuilt first, so changes made to the field lists
// since the last run are shown.
bool TB8GuiSHPExportForm::Execute() {
    Pages->setCurrentIndex(0);
    RebuildList();
    return Dialog->exec() == QDialog::Accepted;
}

std::string TB8GuiSHPExportForm::GetTarget() const { return FromQ(EditTarget->text()); }
void TB8GuiSHPExportForm::SetTarget(const std::string& name) { EditTarget->setText(ToQ(name)); }
int TB8GuiSHPExportForm::GetProjectionIndex() const { return ProjectionIndexOf(ComboProjection); }
bool TB8GuiSHPExportForm::ExportsPolygons() const { return ComboExportType->currentIndex() == 1; }

// Created on first use and then kept, so it still holds the values of its last run. That is why
// AddField and EditField set both the field and UsedNames before each run.
TB8GuiQMOFieldEditForm& TB8GuiSHPExportForm::FieldEditor() {
    if (!Editor) Editor = std::make_unique<TB8GuiQMOFieldEditForm>(Dialog);
    return *Editor;
}

bool TB8GuiSHPExportForm::Ask(const std::string& question) {
    // When Confirm is set it answers in place of the message box. With the box, anything but Yes
    // counts as a refusal.
    if (Confirm) return Confirm(question);
    return QMessageBox::question(Dialog, QApplication::applicationDisplayName(), ToQ(question),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool TB8GuiSHPExportForm::RunEditor() {
    return ExecuteFieldEditor ? ExecuteFieldEditor(FieldEditor()) : FieldEditor().Execute();
}

// Uses the current item, not the highlighted ones; -1 when there is none.
int TB8GuiSHPExportForm::SelectedRow() const {
    QTreeWidgetItem* item = List->currentItem();
    return item ? List->indexOfTopLevelItem(item) : -1;
}

// Offers an empty field of type C and length 30. The lists are touched only after the editor is
// confirmed, so cancelling leaves them as they were.
bool TB8GuiSHPExportForm::AddField() {
    TB8GuiQMOFieldEditForm& editor = FieldEditor();
    editor.SetFieldSpec("", "", "30", "C");
    editor.UsedNames = FieldNames;
    if (!RunEditor()) return false;
    // Each list gets exactly one entry, in the same order, because row r must describe the same
    // field in all four. The length is kept as text.
    FieldNames.push_back(editor.GetFieldName());
    DisplayNames.push_back(editor.GetFieldDisplayName());
    FieldTypes.push_back(editor.GetFieldType());
    FieldLengths.push_back(std::to_string(editor.GetFieldLength()));
    RebuildList();
    return true;
}

bool TB8GuiSHPExportForm::EditField(int row) {
    if (row < 0 || size_t(row) >= FieldNames.size()) return false;
    const size_t r = size_t(row);
    TB8GuiQMOFieldEditForm& editor = FieldEditor();
    editor.SetFieldSpec(FieldNames[r], DisplayNames[r], FieldLengths[r], FieldTypes[r]);
    editor.UsedNames.clear();
    // The field's own name is left out so that keeping it does not look like a duplicate: editing
    // row 1 of A, B, C hands over A and C.
    for (size_t i = 0; i < FieldNames.size(); ++i)
        if (i != r) editor.UsedNames.push_back(FieldNames[i]);
    if (!RunEditor()) return false;
    FieldNames[r] = editor.GetFieldName();
    DisplayNames[r] = editor.GetFieldDisplayName();
    FieldTypes[r] = editor.GetFieldType();
    FieldLengths[r] = std::to_string(editor.GetFieldLength());
    RebuildList();
    return true;
}

// Two questions are asked, and a no to either leaves the field in place.
bool TB8GuiSHPExportForm::DeleteField(int row) {
    if (row < 0 || size_t(row) >= FieldNames.size()) return false;
    const std::string name = FieldNames[size_t(row)];
    if (!Ask("Are you sure you want to delete \"" + name + "\"?")) return false;
    if (!Ask("Are you sure you want to delete the \"" + name + "\" field?")) return false;
    // The same row is taken out of every list to keep them aligned; the size test covers a list
    // that is shorter than FieldNames.
    for (TQStringList* list : {&FieldNames, &DisplayNames, &FieldTypes, &FieldLengths})
        if (size_t(row) < list->size()) list->erase(list->begin() + row);
    RebuildList();
    return true;
}

bool TB8GuiSHPExportForm::ClearFields() {
    if (!Ask("Are you sure you want to clear all the field definitions?")) return false;
    for (TQStringList* list : {&FieldNames, &DisplayNames, &FieldTypes, &FieldLengths}) list->clear();
    RebuildList();
    return true;
}

// Returns one name per configuration, in the same order, so an index into the names also fits
// QuickConfigurations. As a side effect an empty QuickConfigurations receives the built-in line,
// so there is at least one entry afterwards.
TQStringList TB8GuiSHPExportForm::QuickConfigurationNames() {
    if (QuickConfigurations.empty()) QuickConfigurations.push_back(BuiltInConfiguration);
    TQStringList names;
    for (const std::string& line : QuickConfigurations) names.push_back(GetFieldSetName(line));
    return names;
}

void TB8GuiSHPExportForm::FillQuickMenu() {
    // Clearing deletes the menu's earlier actions, and their connections with them, so entries do
    // not pile up from one opening to the next.
    QuickMenu->clear();
    const TQStringList names = QuickConfigurationNames();
    for (size_t i = 0; i < names.size(); ++i) {
        QAction* a = QuickMenu->addAction(ToQ(names[i]));
        a->setData(int(i));
        // The index is captured by value, since the loop variable is gone by the time the entry is
        // chosen.
        QObject::connect(a, &QAction::triggered, Dialog,
                         [this, i] { platform::RunReportingErrors([this, i] { ApplyQuickConfiguration(int(i)); }); });
    }
}

bool TB8GuiSHPExportForm::ApplyQuickConfiguration(int index) {
    // Called before the range test because it may add the built-in line: with nothing configured,
    // index 0 is then valid and index 1 is refused.
    const TQStringList names = QuickConfigurationNames();
    if (index < 0 || size_t(index) >= QuickConfigurations.size()) return false;
    if (!Ask("Are you sure you want to apply the \"" + names[size_t(index)] + "\" quick field configuration?"))
        return false;
    // In the built-in line the text before the first bar is the set's name, and each later part is
    // one field: CAA_NUM%CAA number%N%9 is the field CAA_NUM, shown as "CAA number", of type N and
    // length 9.
    const std::string fields = GetFieldSetSpec(QuickConfigurations[size_t(index)]);
    // The chosen configuration replaces the present fields and is not merged with them.
    for (TQStringList* list : {&FieldNames, &DisplayNames, &FieldTypes, &FieldLengths}) list->clear();
    ParseFieldSpec(fields, FieldNames, DisplayNames, FieldTypes, FieldLengths);
    RebuildList();
    return true;
}

void TB8GuiSHPExportForm::RebuildList() {
    // The shortest list sets the row count, so no list is read past its end: lengths 5, 5, 5 and 4
    // show 4 rows. Rows are then added or removed only at the end and the rest rewritten in place,
    // which keeps the current row after an edit.
    const size_t rows = std::min({FieldNames.size(), DisplayNames.size(), FieldTypes.size(), FieldLengths.size()});
    while (size_t(List->topLevelItemCount()) > rows) delete List->takeTopLevelItem(List->topLevelItemCount() - 1);
    while (size_t(List->topLevelItemCount()) < rows) List->addTopLevelItem(new QTreeWidgetItem);
    for (size_t i = 0; i < rows; ++i) {
        QTreeWidgetItem* item = List->topLevelItem(int(i));
        item->setText(0, ToQ(FieldNames[i]));
        item->setText(1, ToQ(DisplayNames[i]));
        // Only the table shows the readable type name; FieldTypes keeps the code that the editor
        // and the parser use.
        item->setText(2, ToQ(GetFieldTypeName(FieldTypes[i])));
        item->setText(3, ToQ(FieldLengths[i]));
    }
}
