#pragma once
// The shapefile import dialog (also shown for linking) and the export
// dialog with its table of attribute fields. The converter keeps one of
// each, so the last choices stay while the program runs.
#include <functional>
#include <memory>
#include <string>

#include "foundation/base/QStrUtils.h"

class QComboBox;
class QDialog;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QWidget;
class TB8GuiQMOFieldEditForm;

class TB8GuiSHPImportForm {
public:
    explicit TB8GuiSHPImportForm(QWidget* parent = nullptr);
    ~TB8GuiSHPImportForm();

    // Caption and confirm button for the command; then the modal run
    // (Execute, true on confirm).
    void PrepareForImport();
    void PrepareForLink();
    bool Execute();

    std::string GetFileName() const;
    void SetFileName(const std::string& name);
    int GetProjectionIndex() const;
    // The "Restrict To" number; -1 when it is no integer.
    int GetRestrictTo() const;

    QDialog* Dialog = nullptr;
    QLineEdit* EditFile = nullptr;
    QPushButton* BtnBrowse = nullptr;
    QComboBox* ComboProjection = nullptr;
    QLineEdit* EditRestrict = nullptr;
    QPushButton* BtnConfirm = nullptr;
    QPushButton* BtnCancel = nullptr;
};

class TB8GuiSHPExportForm {
public:
    explicit TB8GuiSHPExportForm(QWidget* parent = nullptr);
    ~TB8GuiSHPExportForm();

    bool Execute();
    std::string GetTarget() const;
    void SetTarget(const std::string& name);
    int GetProjectionIndex() const;
    bool ExportsPolygons() const;

    // The fields in display order: database and display names, type
    // letters, lengths.
    TQStringList FieldNames, DisplayNames, FieldTypes, FieldLengths;
    // "Name|spec" lines; the built-in one is added when none is known.
    TQStringList QuickConfigurations;
    static const char* const BuiltInConfiguration;

    // The field table's commands (buttons, keys, popup menu).
    bool AddField();
    bool EditField(int row);
    bool DeleteField(int row);
    bool ClearFields();
    // The popup's submenu entries: configuration names in list order.
    TQStringList QuickConfigurationNames();
    bool ApplyQuickConfiguration(int index);
    void RebuildList();
    int SelectedRow() const;

    TB8GuiQMOFieldEditForm& FieldEditor();
    // Hooks; tests answer without windows.
    std::function<bool(const std::string&)> Confirm;
    std::function<bool(TB8GuiQMOFieldEditForm&)> ExecuteFieldEditor;

    QDialog* Dialog = nullptr;
    QTabWidget* Pages = nullptr;
    QLineEdit* EditTarget = nullptr;
    QPushButton* BtnBrowse = nullptr;
    QComboBox* ComboProjection = nullptr;
    QComboBox* ComboExportType = nullptr;
    QTreeWidget* List = nullptr;
    QMenu* Popup = nullptr;
    QMenu* QuickMenu = nullptr;
    QPushButton* BtnAdd = nullptr;
    QPushButton* BtnEdit = nullptr;
    QPushButton* BtnDelete = nullptr;
    QPushButton* BtnConfirm = nullptr;
    QPushButton* BtnCancel = nullptr;

private:
    std::unique_ptr<TB8GuiQMOFieldEditForm> Editor;
    bool Ask(const std::string& question);
    bool RunEditor();
    void FillQuickMenu();
};
