/*
 * Lets the user pick one of several items from a combo box that takes no typed text. The caller
 * fills it with AddItem, may preselect an entry, runs the dialog and, once it is accepted, reads
 * GetSelectedObject. Texts are Cp1252 outside and Unicode inside the box, converted both ways.
 */
#include "places/mapbooks/B8GuiListOptionDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/core/CodePage.h"

TB8GuiListOptionForm::TB8GuiListOptionForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Please Select"));
    resize(359, 69);
    auto* layout = new QVBoxLayout(this);
    ComboBoxItems = new QComboBox(this);
    ComboBoxItems->setEditable(false);
    layout->addWidget(ComboBoxItems);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TB8GuiListOptionForm::Clear() { ComboBoxItems->clear(); }

void TB8GuiListOptionForm::AddItem(const std::string& text, TQCItem* item)
{
    // The item travels as a plain number beside its text; the dialog does not own it, so it must
    // outlive the entry.
    ComboBoxItems->addItem(QString::fromStdString(platform::Cp1252ToUtf8(text)),
                           QVariant::fromValue(reinterpret_cast<quintptr>(item)));
}

int TB8GuiListOptionForm::Count() const { return ComboBoxItems->count(); }

std::string TB8GuiListOptionForm::ItemText(int index) const
{
    return platform::Utf8ToCp1252(ComboBoxItems->itemText(index).toStdString());
}

TQCItem* TB8GuiListOptionForm::GetSelectedObject() const
{
    const int index = ComboBoxItems->currentIndex();
    // The index is -1 for an empty list or a cleared selection.
    if (index < 0)
        return nullptr;
    return reinterpret_cast<TQCItem*>(ComboBoxItems->itemData(index).value<quintptr>());
}

void TB8GuiListOptionForm::SetSelectedIndex(int index)
{
    // With three entries, 2 selects the last, while 3 or -1 clears the selection.
    ComboBoxItems->setCurrentIndex(index >= 0 && index < Count() ? index : -1);
}

int TB8GuiListOptionForm::GetSelectedIndex() const { return ComboBoxItems->currentIndex(); }
