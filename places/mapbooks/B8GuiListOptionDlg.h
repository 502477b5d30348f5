#pragma once
// "Please Select": a small modal list of named entries, each carrying an
// item; the caller sets the caption, fills the list and runs it.
#include <string>

#include <QDialog>

class QComboBox;
class TQCItem;

class TB8GuiListOptionForm : public QDialog {
public:
    explicit TB8GuiListOptionForm(QWidget* parent = nullptr);

    void Clear();
    void AddItem(const std::string& text, TQCItem* item);
    int Count() const;
    std::string ItemText(int index) const;
    // The item of the selected entry, none when none is selected.
    TQCItem* GetSelectedObject() const;
    // Selects the entry when 0 <= index < count, else clears the selection.
    void SetSelectedIndex(int index);
    int GetSelectedIndex() const;
    QComboBox* ComboBoxItems = nullptr;
};
