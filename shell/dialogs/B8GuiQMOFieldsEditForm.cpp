/*
 * Runs the dialog that edits a layer's field definitions and one object's values, plus a small
 * dialog that picks a coordinate grid. Field data lives in five parallel lists, names_,
 * displayNames_, types_, lengths_ and values_, where one index stands for one field, one list row
 * and one grid row. SetData fills them, the field commands change them and call Refresh to rebuild
 * the widgets, and GetFieldSpec and GetValues turn the result back into text. Typed values stay in
 * the grid until ReadGrid copies them, so a command that keeps values reads the grid before it
 * changes the lists.
 */
#include "shell/dialogs/B8GuiQMOFieldsEditForm.h"
#include "platform/gui/QtConvert.h"

#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>

#include "foundation/base/QStrUtils.h"
#include "mapdata/objects/QMOAttributeFields.h"
#include "platform/core/CodePage.h"
#include "platform/gui/Dialogs.h"
#include "shell/dialogs/B8GuiQMOFieldEditForm.h"

// The text up to the first "|" is the menu name. The fields follow, also divided by "|", with four
// parts divided by "%": database name, display name, type and length. SPECIES%Species%C%50 gives a
// field SPECIES shown as Species, of type C and length 50.
const char* const kBuiltInFieldSet =
    "Emissions Trading Scheme|CAA_NUM%CAA number%N%9|FOREST_NUM%Forest number%N%9|COMP_NUM%Compartment "
    "number%N%9|SPECIES%Species%C%50|YEAR_PLANT%Year established%N%9";

namespace {

using platform::ToQ;
using platform::FromQ;



std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The value column reaches to the grid's right edge, or further for a
// wider value. The grid knows its width only once its tab is laid out, so
// the column follows every resize of the grid's view.
void FitValueColumn(QTableWidget* grid)
{
    const QFontMetrics metrics(grid->font());
    int valueWidth = 0;
    for (int i = 0; i < grid->rowCount(); ++i)
        if (const QTableWidgetItem* cell = grid->item(i, 1))
            valueWidth = std::max(valueWidth, metrics.horizontalAdvance(cell->text()));
    // With a view 400 wide and a name column of 108, 400 - 108 - 10 leaves 282, and the final 8
    // makes it 290, so both columns take 398 and stay just inside the view. A wider value replaces
    // the 282, and the column may then run past the view.
    grid->setColumnWidth(1, std::max(grid->viewport()->width() - grid->columnWidth(0) - 10, valueWidth) + 8);
}

class ValueColumnFitter : public QObject {
public:
    explicit ValueColumnFitter(QTableWidget* grid) : QObject(grid), grid_(grid) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            FitValueColumn(grid_);
        // The resize is only observed: returning true would keep it from the view.
        return false;
    }

private:
    QTableWidget* grid_;
};

// The field list's keys: F2 edits the selected field, Insert adds one and
// Delete deletes the selected one. The list takes these keys before any
// shortcut of the windows behind the dialog.
class FieldListKeys : public QObject {
public:
    FieldListKeys(QObject* owner, std::function<bool(int key)> run) : QObject(owner), run_(std::move(run)) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad modifier is let through so that Insert and Delete on the numeric keypad work
        // too. A combination such as Ctrl+Delete is left alone.
        if (key->modifiers() != Qt::NoModifier && key->modifiers() != Qt::KeypadModifier)
            return false;
        if (key->key() != Qt::Key_F2 && key->key() != Qt::Key_Insert && key->key() != Qt::Key_Delete)
            return false;
        // Qt sends ShortcutOverride before it looks for a matching shortcut. Only the KeyPress
        // that follows runs a command, so one press acts once.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept(); // delivered as a key press to the list
            return true;
        }
        return run_(key->key());
    }

private:
    std::function<bool(int)> run_;
};

} // namespace

TB8GuiQMOFieldsEditForm::TB8GuiQMOFieldsEditForm(QWidget* parent)
{
    // The layouts and tabs make the widgets below descendants of Dialog, so the raw pointers kept
    // in the members stay good until Dialog is deleted.
    Dialog = new QDialog(parent, Qt::Tool);
    Dialog->setWindowTitle("Map Layer Fields");
    Dialog->setMinimumSize(300, 200);
    auto* top = new QVBoxLayout(Dialog);
    Tabs = new QTabWidget;
    top->addWidget(Tabs);

    auto* fieldsPage = new QWidget;
    auto* fieldsLayout = new QVBoxLayout(fieldsPage);
    FieldList = new QTreeWidget;
    FieldList->setRootIsDecorated(false);
    FieldList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FieldList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FieldList->setHeaderLabels({"Field Database Name", "Field Display Name", "Field Type", "Field Length"});
    FieldList->setColumnWidth(0, 115);
    FieldList->setContextMenuPolicy(Qt::CustomContextMenu);
    fieldsLayout->addWidget(FieldList);
    auto* fieldButtons = new QHBoxLayout;
    BtnAddField = new QPushButton("Add Field");
    BtnEditField = new QPushButton("Edit Field");
    BtnDeleteField = new QPushButton("Delete Field");
    fieldButtons->addWidget(BtnAddField);
    fieldButtons->addWidget(BtnEditField);
    fieldButtons->addWidget(BtnDeleteField);
    fieldButtons->addStretch();
    fieldsLayout->addLayout(fieldButtons);
    Tabs->addTab(fieldsPage, "Fields");

    Grid = new QTableWidget(0, 2);
    Grid->setHorizontalHeaderLabels({"Field Name", "Field Value"});
    Grid->verticalHeader()->hide();
    Grid->viewport()->installEventFilter(new ValueColumnFitter(Grid));
    Tabs->addTab(Grid, "Values");

    PopupMenu = new QMenu(Dialog);
    QuickMenu = PopupMenu->addMenu("Quick Field Configuration");
    PopupMenu->addSeparator();
    QObject::connect(PopupMenu->addAction("Clear Fields"), &QAction::triggered, Dialog, [this] { ClearFields(); });
    // aboutToShow fires before the menu appears, so the entries and the indexes bound to them
    // match configs_ at each opening.
    QObject::connect(PopupMenu, &QMenu::aboutToShow, Dialog, [this] { RebuildQuickMenu(); });
    QObject::connect(FieldList, &QWidget::customContextMenuRequested, Dialog,
                     [this](const QPoint& p) { PopupMenu->popup(FieldList->viewport()->mapToGlobal(p)); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnOK = new QPushButton("&OK");
    BtnCancel = new QPushButton("&Cancel");
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    top->addLayout(buttons);

    // Gives -1 when no row is current. EditField and DeleteField return at once on that, so the
    // buttons can stay enabled.
    auto row = [this] { return FieldList->currentItem() ? FieldList->indexOfTopLevelItem(FieldList->currentItem()) : -1; };
    QObject::connect(BtnAddField, &QPushButton::clicked, Dialog, [this] { AddField(); });
    QObject::connect(BtnEditField, &QPushButton::clicked, Dialog, [this, row] { EditField(row()); });
    QObject::connect(BtnDeleteField, &QPushButton::clicked, Dialog, [this, row] { DeleteField(row()); });
    FieldList->installEventFilter(new FieldListKeys(FieldList, [this, row](int key) {
        if (key == Qt::Key_F2)
            EditField(row());
        else if (key == Qt::Key_Insert)
            AddField();
        else
            DeleteField(row());
        return true;
    }));
    // OK goes through AcceptClicked and not straight to accept, so that a bad value keeps the
    // dialog open.
    QObject::connect(BtnOK, &QPushButton::clicked, Dialog, [this] { AcceptClicked(); });
    QObject::connect(BtnCancel, &QPushButton::clicked, Dialog, &QDialog::reject);

    // Default handlers. The commands call them without a test, and calling an empty std::function
    // throws, so a replacement must be callable too.
    ShowError = [](const std::string& text) { platform::RunMessageBox(text); };
    Confirm = [this](const std::string& text) {
        return QMessageBox::question(Dialog, "Brakon", ToQ(text), QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    };
    InputQuery = [this](const std::string& caption, const std::string& prompt, std::string& value) {
        return platform::RunInputQuery(caption, prompt, value, Dialog);
    };
    ExecuteFieldEditor = [](TB8GuiQMOFieldEditForm& editor) { return editor.Execute(); };
}

TB8GuiQMOFieldsEditForm::~TB8GuiQMOFieldsEditForm()
{
    fieldEditor_.reset(); // its window is a child of ours: free it first
    delete Dialog;
}

// Created on first use and then reused, so callers set the field spec and UsedNames before each
// run.
TB8GuiQMOFieldEditForm& TB8GuiQMOFieldsEditForm::FieldEditor()
{
    if (!fieldEditor_)
        fieldEditor_ = std::make_unique<TB8GuiQMOFieldEditForm>(Dialog);
    return *fieldEditor_;
}

void TB8GuiQMOFieldsEditForm::SetData(const std::string& layerName, const std::string& fieldSpec,
                                      const TQStringList& configurations, const std::string& values)
{
    configs_ = configurations;
    configsModified_ = false;
    Dialog->setWindowTitle(ToQ("Map Layer Fields: " + layerName));
    names_.clear();
    displayNames_.clear();
    types_.clear();
    lengths_.clear();
    // The definitions are parsed first because the field count is passed on to the splitting of
    // the values.
    ParseFieldSpec(fieldSpec, names_, displayNames_, types_, lengths_);
    SplitFieldValues(values, values_, static_cast<int32_t>(names_.size()));
    fieldsModified_ = false;
    Refresh(true);
}

std::string TB8GuiQMOFieldsEditForm::GetFieldSpec() const
{
    int32_t count = 0;
    std::string text;
    BuildFieldSpec(names_, displayNames_, types_, lengths_, count, text);
    return text;
}

// Copies the grid's texts to values_, paired by row. It has to run while the rows still match the
// lists, that is, before a field is removed or the set is replaced. A field without a cell keeps
// its stored value.
void TB8GuiQMOFieldsEditForm::ReadGrid()
{
    for (int i = 0; i < FieldCount() && i < Grid->rowCount(); ++i)
        if (QTableWidgetItem* cell = Grid->item(i, 1))
            values_[i] = FromQ(cell->text());
}

std::string TB8GuiQMOFieldsEditForm::GetValues() const
{
    TQStringList normalised;
    for (int i = 0; i < FieldCount(); ++i) {
        const QTableWidgetItem* cell = i < Grid->rowCount() ? Grid->item(i, 1) : nullptr;
        const std::string value = cell ? FromQ(cell->text()) : values_[i];
        std::string out, error;
        // Only out is used: a failed check is not reported here, as AcceptClicked does that. One
        // entry is added per field either way, so positions stay in step with the field list.
        ValidateFieldValue(value, out, types_[i], lengths_[i], error);
        normalised.push_back(out);
    }
    std::string text;
    JoinFieldValues(normalised, static_cast<int32_t>(normalised.size()), text);
    return text;
}

// Rebuilds both widgets from the lists. Cell text that is not yet in values_ is lost here.
// showValues brings the Values tab to the front; false leaves the user on the current tab while
// fields remain.
void TB8GuiQMOFieldsEditForm::Refresh(bool showValues)
{
    FieldList->clear();
    for (int i = 0; i < FieldCount(); ++i)
        FieldList->addTopLevelItem(new QTreeWidgetItem(
            {ToQ(names_[i]), ToQ(displayNames_[i]), ToQ(GetFieldTypeName(types_[i])), ToQ(lengths_[i])}));
    const int valuesTab = 1;
    if (FieldCount() == 0) {
        // The Fields page is selected before the Values tab is hidden, so the hidden tab is not
        // the current one.
        Tabs->setCurrentIndex(0);
        Tabs->setTabVisible(valuesTab, false);
        Grid->setRowCount(0);
        return;
    }
    Grid->setRowCount(FieldCount());
    const QFontMetrics metrics(Grid->font());
    int nameWidth = 100;
    for (int i = 0; i < FieldCount(); ++i) {
        auto* name = new QTableWidgetItem(ToQ(displayNames_[i]));
        // Names change through the field editor, so this column is read-only. setItem hands the
        // cell to the grid, which frees the one it replaces.
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        Grid->setItem(i, 0, name);
        Grid->setItem(i, 1, new QTableWidgetItem(ToQ(values_[i])));
        nameWidth = std::max(nameWidth, metrics.horizontalAdvance(name->text()));
    }
    // Names 80 and 130 wide give 138; a single name of 80 gives the minimum, 108. This comes
    // before FitValueColumn, which subtracts this width from the view.
    Grid->setColumnWidth(0, nameWidth + 8);
    FitValueColumn(Grid);
    Tabs->setTabVisible(valuesTab, true);
    if (showValues)
        Tabs->setCurrentIndex(valuesTab);
}

void TB8GuiQMOFieldsEditForm::AddField()
{
    ReadGrid();
    TB8GuiQMOFieldEditForm& editor = FieldEditor();
    editor.SetFieldSpec("", "", "30", "C");
    editor.UsedNames = names_;
    if (!ExecuteFieldEditor(editor))
        return;
    // All five lists grow by one, so after three fields the new one has index 3 in each. A
    // cancelled editor returns before this and leaves the definitions and fieldsModified_ as they
    // were.
    names_.push_back(TrimBlanks(editor.GetFieldName()));
    displayNames_.push_back(TrimBlanks(editor.GetFieldDisplayName()));
    types_.push_back(editor.GetFieldType());
    lengths_.push_back(std::to_string(editor.GetFieldLength()));
    values_.push_back(std::string());
    fieldsModified_ = true;
    Refresh(false);
}

void TB8GuiQMOFieldsEditForm::EditField(int row)
{
    if (row < 0 || row >= FieldCount())
        return;
    ReadGrid();
    TB8GuiQMOFieldEditForm& editor = FieldEditor();
    editor.SetFieldSpec(names_[row], displayNames_[row], lengths_[row], types_[row]);
    // The field's own name is left out, so the list holds just the names taken by other fields.
    editor.UsedNames.clear();
    for (int i = 0; i < FieldCount(); ++i)
        if (i != row)
            editor.UsedNames.push_back(names_[i]);
    if (!ExecuteFieldEditor(editor))
        return;
    // The value stays as typed even if it no longer suits the new type or length; AcceptClicked
    // tests it on OK.
    names_[row] = TrimBlanks(editor.GetFieldName());
    displayNames_[row] = TrimBlanks(editor.GetFieldDisplayName());
    types_[row] = editor.GetFieldType();
    lengths_[row] = std::to_string(editor.GetFieldLength());
    fieldsModified_ = true;
    Refresh(false);
}

// Asks twice, the second time with the field's name. A No to either leaves everything untouched.
void TB8GuiQMOFieldsEditForm::DeleteField(int row)
{
    if (row < 0 || row >= FieldCount())
        return;
    if (!Confirm("Are you sure you want to delete this field (and associated data)?"))
        return;
    if (!Confirm("Are you sure you want to delete the " + Quoted(names_[row]) + " field (and associated data)?"))
        return;
    // Must precede the erase: with fields A, B and C, reading after B is erased would put B's grid
    // text into C's entry.
    ReadGrid();
    for (TQStringList* list : {&names_, &displayNames_, &types_, &lengths_, &values_})
        list->erase(list->begin() + row);
    fieldsModified_ = true;
    Refresh(false);
}

void TB8GuiQMOFieldsEditForm::ClearFields()
{
    if (!Confirm("Are you sure you want to clear all the field definitions (and any associated data)?"))
        return;
    // The values go too, so the grid is not read first. With no fields left, Refresh hides the
    // Values tab.
    for (TQStringList* list : {&names_, &displayNames_, &types_, &lengths_, &values_})
        list->clear();
    fieldsModified_ = true;
    Refresh(false);
}

void TB8GuiQMOFieldsEditForm::RebuildQuickMenu()
{
    QuickMenu->clear();
    // An empty list receives the built-in set as a real entry, so it counts as a change to the
    // configurations.
    if (configs_.empty()) {
        configs_.push_back(kBuiltInFieldSet);
        configsModified_ = true;
    }
    // The actions keep an index and not the text. It holds until configs_ changes, and the next
    // opening builds new actions.
    for (int i = 0; i < static_cast<int>(configs_.size()); ++i)
        QObject::connect(QuickMenu->addAction(ToQ(GetFieldSetName(configs_[i]))), &QAction::triggered, Dialog,
                         [this, i] { ApplyConfiguration(i); });
    QuickMenu->addSeparator();
    QObject::connect(QuickMenu->addAction("Save new quick field configuration..."), &QAction::triggered, Dialog,
                     [this] { SaveConfiguration(); });
    if (!configs_.empty()) {
        QMenu* remove = QuickMenu->addMenu("Remove quick field configuration");
        for (int i = 0; i < static_cast<int>(configs_.size()); ++i)
            QObject::connect(remove->addAction(ToQ(GetFieldSetName(configs_[i]))), &QAction::triggered, Dialog,
                             [this, i] { RemoveConfiguration(i); });
    }
}

void TB8GuiQMOFieldsEditForm::ApplyConfiguration(int index)
{
    if (index < 0 || index >= static_cast<int>(configs_.size()))
        return;
    const std::string set = configs_[index];
    if (!Confirm("Are you sure you want to apply the " + Quoted(GetFieldSetName(set)) +
                 " quick field configuration?"))
        return;
    ReadGrid();
    const TQStringList oldNames = names_, oldValues = values_;
    names_.clear();
    displayNames_.clear();
    types_.clear();
    lengths_.clear();
    ParseFieldSpec(GetFieldSetSpec(set), names_, displayNames_, types_, lengths_);
    values_.assign(names_.size(), std::string());
    // A value follows its field by name. If A and B held 1 and 2 and the new set defines B and C,
    // B gets 2, C stays empty and A's value is dropped. The first match wins if an old name occurs
    // twice.
    for (size_t i = 0; i < names_.size(); ++i)
        for (size_t j = 0; j < oldNames.size() && j < oldValues.size(); ++j)
            if (SameTextAscii(names_[i], oldNames[j])) {
                values_[i] = oldValues[j];
                break;
            }
    fieldsModified_ = true;
    Refresh(true);
}

void TB8GuiQMOFieldsEditForm::SaveConfiguration()
{
    // With two configurations stored, the suggestion is "Quick Configuration 2". Entries are
    // addressed by index, so two may share a name.
    std::string name = "Quick Configuration " + std::to_string(configs_.size());
    if (!InputQuery("New Quick Field Configuration", "Quick Configuration Name", name))
        return;
    name = TrimBlanks(name);
    if (name.empty()) {
        ShowError("Please specify a valid quick configuration name");
        return;
    }
    // The name ends at the first "|" when the set is read back.
    if (name.find('|') != std::string::npos) {
        ShowError("A quick configuration name may not hold \"|\"");
        return;
    }
    // Saves the current definitions without their values.
    configs_.push_back(JoinFieldSetText(name, GetFieldSpec()));
    configsModified_ = true;
}

void TB8GuiQMOFieldsEditForm::RemoveConfiguration(int index)
{
    if (index < 0 || index >= static_cast<int>(configs_.size()))
        return;
    if (!Confirm("Are you sure you eant to remove the quick field configuration " +
                 Quoted(GetFieldSetName(configs_[index])) + "?"))
        return;
    // If this was the last entry, the next opening of the menu puts the built-in set back.
    configs_.erase(configs_.begin() + index);
    configsModified_ = true;
}

bool TB8GuiQMOFieldsEditForm::AcceptClicked()
{
    if (FieldCount() > 0) {
        // The check runs on the text now in the grid, which is also what GetValues reads later.
        ReadGrid();
        for (int i = 0; i < FieldCount(); ++i) {
            std::string error;
            // Values are stored joined by "|": one inside a value would
            // shift every later field.
            if (values_[i].find('|') != std::string::npos)
                error = "a value may not hold \"|\"";
            else if (!IsFieldValueValid(values_[i], types_[i], lengths_[i], error) && error.empty())
                error = "invalid value";
            // Stops at the first bad field and selects its cell. For a field shown as Species that
            // fails without a reason, the message reads: Illegal value for "Species" field
            // (invalid value).
            if (!error.empty()) {
                ShowError("Illegal value for " + Quoted(displayNames_[i]) + " field (" + error + ").");
                Tabs->setCurrentIndex(1);
                Grid->setCurrentCell(i, 1);
                return false;
            }
        }
    }
    Dialog->accept();
    return true;
}

// Cancel rolls nothing back: the lists and both modified flags keep what the commands did, so a
// caller that wants to drop cancelled edits has to look at this result.
bool TB8GuiQMOFieldsEditForm::Execute() { return Dialog->exec() == QDialog::Accepted; }

// ------------------------------------------------------ projection form

TB8GuiMGTMProjectionForm::TB8GuiMGTMProjectionForm(QWidget* parent)
{
    Dialog = new QDialog(parent);
    Dialog->setWindowTitle("Data Projection Conversion");
    auto* top = new QVBoxLayout(Dialog);
    Label = new QLabel("Imported data coordinates projection");
    ComboProjection = new QComboBox;
    // The order of the entries matters, as GetProjection goes by index. The first one added
    // becomes current, so the result is 2 until the user picks the other.
    ComboProjection->addItem("New Zealand Transverse Mercator (NZTM) - Brakon 5 or higher version");
    ComboProjection->addItem("New Zealand Map Grid (NZMG) - Brakon 1-4");
    top->addWidget(Label);
    top->addWidget(ComboProjection);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnOK = new QPushButton("&OK");
    BtnCancel = new QPushButton("&Cancel");
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    top->addLayout(buttons);
    // The size is taken once, from the label text above; SetLabel does not change it.
    Dialog->setFixedSize(Dialog->sizeHint());
    QObject::connect(BtnOK, &QPushButton::clicked, Dialog, &QDialog::accept);
    QObject::connect(BtnCancel, &QPushButton::clicked, Dialog, &QDialog::reject);
}

TB8GuiMGTMProjectionForm::~TB8GuiMGTMProjectionForm() { delete Dialog; }

void TB8GuiMGTMProjectionForm::SetLabel(const std::string& text) { Label->setText(ToQ(text)); }
int TB8GuiMGTMProjectionForm::GetProjection() const { return ComboProjection->currentIndex() == 1 ? 1 : 2; }
bool TB8GuiMGTMProjectionForm::Execute() { return Dialog->exec() == QDialog::Accepted; }
