#pragma once
// "Field Properties": one attribute field of a user map layer or of a
// shapefile export: database name, display name, type and (for text) the
// maximum length. OK checks the entries in a fixed order and keeps the
// dialog open with the first failure's message.
#include <functional>
#include <string>

#include "foundation/base/QStrUtils.h"

class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

class TB8GuiQMOFieldEditForm {
public:
    explicit TB8GuiQMOFieldEditForm(QWidget* parent = nullptr);
    ~TB8GuiQMOFieldEditForm();
    TB8GuiQMOFieldEditForm(const TB8GuiQMOFieldEditForm&) = delete;
    TB8GuiQMOFieldEditForm& operator=(const TB8GuiQMOFieldEditForm&) = delete;

    // Type letter of "UCLDNF"; no type is selected for an empty or unknown one.
    void SetFieldSpec(const std::string& name, const std::string& displayName, const std::string& lengthText,
                      const std::string& typeLetter);
    std::string GetFieldName() const;
    std::string GetFieldDisplayName() const;
    // "C", "L", "D", "N" or "F"; empty when no type is selected.
    std::string GetFieldType() const;
    // The number entered for text (0 when it is no number); 1 otherwise.
    int GetFieldLength() const;

    // The database names already in use, compared without regard to case.
    TQStringList UsedNames;

    // The checks of OK; empty when the entries hold, else the message.
    std::string CheckEntries() const;
    // The OK button: true (the dialog closes with OK) when the entries hold.
    bool AcceptClicked();
    bool Execute();

    QDialog* Dialog = nullptr;
    QLineEdit* EditName = nullptr;
    QLineEdit* EditDisplayName = nullptr;
    QComboBox* ComboType = nullptr;
    QLabel* LblLength = nullptr;
    QLineEdit* EditLength = nullptr;
    QLabel* LblLengthNote = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;
    std::function<void(const std::string&)> ShowError;

private:
    void UpdateLengthRow();
};
