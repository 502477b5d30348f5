#pragma once
// "Map Layer Fields": the attribute fields of a user map layer (a list with
// add, edit, delete and clear), the values of one of its objects (a grid),
// and named quick field configurations that replace the field set. Values
// and configuration names travel joined by "|", so neither may hold one.
//
// "Data Projection Conversion": in which grid the coordinates of an
// imported or exported folder file are.
#include <functional>
#include <memory>
#include <string>

#include "foundation/base/QStrUtils.h"

class QComboBox;
class QDialog;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTreeWidget;
class QWidget;
class TB8GuiQMOFieldEditForm;

// The configuration offered when the user has none.
extern const char* const kBuiltInFieldSet;

class TB8GuiQMOFieldsEditForm {
public:
    explicit TB8GuiQMOFieldsEditForm(QWidget* parent = nullptr);
    ~TB8GuiQMOFieldsEditForm();
    TB8GuiQMOFieldsEditForm(const TB8GuiQMOFieldsEditForm&) = delete;
    TB8GuiQMOFieldsEditForm& operator=(const TB8GuiQMOFieldsEditForm&) = delete;

    void SetData(const std::string& layerName, const std::string& fieldSpec, const TQStringList& configurations,
                 const std::string& values);
    std::string GetFieldSpec() const;
    // The grid's values, each normalised for its field, joined by "|".
    std::string GetValues() const;
    bool FieldsModified() const { return fieldsModified_; }
    bool ConfigurationsModified() const { return configsModified_; }
    const TQStringList& Configurations() const { return configs_; }
    int FieldCount() const { return static_cast<int>(names_.size()); }

    // Field commands; Row is the list row.
    void AddField();
    void EditField(int row);
    void DeleteField(int row);
    void ClearFields();
    // Quick configurations: the menu is rebuilt each time it opens.
    void RebuildQuickMenu();
    void ApplyConfiguration(int index);
    void SaveConfiguration();
    void RemoveConfiguration(int index);

    // OK: true (the dialog closes with OK) when every value holds.
    bool AcceptClicked();
    bool Execute();

    QDialog* Dialog = nullptr;
    QTabWidget* Tabs = nullptr;
    QTreeWidget* FieldList = nullptr;
    QTableWidget* Grid = nullptr;
    QPushButton* BtnAddField = nullptr;
    QPushButton* BtnEditField = nullptr;
    QPushButton* BtnDeleteField = nullptr;
    QMenu* PopupMenu = nullptr;
    QMenu* QuickMenu = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;

    // Seams: message boxes, Yes/No questions, the input box (true on OK) and
    // the field editor's modal run (true on OK).
    std::function<void(const std::string&)> ShowError;
    std::function<bool(const std::string&)> Confirm;
    std::function<bool(const std::string& caption, const std::string& prompt, std::string& value)> InputQuery;
    std::function<bool(TB8GuiQMOFieldEditForm&)> ExecuteFieldEditor;

private:
    TB8GuiQMOFieldEditForm& FieldEditor();
    void Refresh(bool showValues);
    void ReadGrid();
    std::unique_ptr<TB8GuiQMOFieldEditForm> fieldEditor_;
    TQStringList configs_;
    bool configsModified_ = false;
    TQStringList names_, displayNames_, types_, lengths_, values_;
    bool fieldsModified_ = false;
};

class TB8GuiMGTMProjectionForm {
public:
    explicit TB8GuiMGTMProjectionForm(QWidget* parent = nullptr);
    ~TB8GuiMGTMProjectionForm();
    TB8GuiMGTMProjectionForm(const TB8GuiMGTMProjectionForm&) = delete;
    TB8GuiMGTMProjectionForm& operator=(const TB8GuiMGTMProjectionForm&) = delete;

    // "Imported coordinates projection" or "Exported coordinates projection".
    void SetLabel(const std::string& text);
    // 1 (NZMG) for the second entry, else 2 (NZTM).
    int GetProjection() const;
    bool Execute();

    QDialog* Dialog = nullptr;
    QLabel* Label = nullptr;
    QComboBox* ComboProjection = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;
};
