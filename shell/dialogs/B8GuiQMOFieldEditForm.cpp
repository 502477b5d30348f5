/*
 * Edits the properties of one attribute field and checks them before the dialog may close.
 * SetFieldSpec fills the widgets, Execute runs the dialog, and the getters read the widgets
 * afterwards. OK leads to AcceptClicked, which closes the dialog only if CheckEntries returns no
 * message. The list of types and the row for the length are tied together: each change of type
 * shows or hides that row.
 */
#include "shell/dialogs/B8GuiQMOFieldEditForm.h"
#include "platform/gui/QtConvert.h"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QChar>

#include <cctype>
#include <cstring>
#include <charconv>

#include "foundation/base/QStrUtils.h"
#include "platform/core/CodePage.h"
#include "platform/core/Letters.h"
#include "platform/gui/Dialogs.h"

namespace {

// The order matters: the combo box lists the same types without "U", so a combo index is the
// letter's position minus one.
constexpr const char* kTypeLetters = "UCLDNF";

using platform::ToQ;
using platform::FromQ;



// Plain ranges keep the test to ASCII, whatever the C locale is; accented letters do not pass.
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Everything before the first letter dropped, then only letters, digits
// and underscores kept.
std::string AsIdentifier(const std::string& text)
{
    std::string out;
    bool started = false;
    for (char c : text) {
        // Once a letter has been seen this stays true, so "2nd_Road No" gives "nd_RoadNo".
        started = started || IsAsciiLetter(c);
        if (started && (IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_'))
            out += c;
    }
    return out;
}

// A display name holds letters of any script (a mark such as a macron typed
// apart belongs to the letter before it), digits and spaces, and no more
// than a number of letters, each held letter counting as one.
bool IsLettersDigitsSpaces(const std::string& text, size_t maxLetters)
{
    size_t letters = 0;
    bool afterLetter = false;
    // LetterAt reports how many bytes the letter takes, and the loop moves on by that number.
    for (size_t pos = 0, size = 0; pos < text.size(); pos += size) {
        const char32_t cp = platform::LetterAt(text, pos, &size);
        const QChar::Category kind = QChar::category(cp);
        const bool mark = kind == QChar::Mark_NonSpacing || kind == QChar::Mark_SpacingCombining ||
                          kind == QChar::Mark_Enclosing;
        // afterLetter stays true here, so several marks may follow one letter and none of them
        // counts. A mark at the start, or after a digit or space, reaches the next test and is
        // refused.
        if (mark && afterLetter)
            continue;
        afterLetter = QChar::isLetter(cp);
        if (!afterLetter && cp != U' ' && !(cp >= U'0' && cp <= U'9'))
            return false;
        // Digits and spaces count towards the limit as well: "a" with a separate macron followed
        // by "1" counts as two.
        if (++letters > maxLetters)
            return false;
    }
    return true;
}

// The whole text must be a number that fits an int, otherwise the result is 0: "12a", "+5" and
// "99999999999" all give 0. from_chars does not skip blanks, so callers trim first. CheckEntries
// refuses 0 as a length, which covers entries that are no number.
int ToInt(const std::string& text)
{
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return text.empty() || ec != std::errc() || end != text.data() + text.size() ? 0 : value;
}

} // namespace

TB8GuiQMOFieldEditForm::TB8GuiQMOFieldEditForm(QWidget* parent)
{
    Dialog = new QDialog(parent);
    Dialog->setWindowTitle("Field Properties");
    auto* top = new QVBoxLayout(Dialog);
    auto* grid = new QGridLayout;
    EditName = new QLineEdit;
    EditDisplayName = new QLineEdit;
    ComboType = new QComboBox;
    for (const char* name : {"Text", "Logical", "Date", "Integer", "Float"})
        ComboType->addItem(name);
    LblLength = new QLabel("Maximum Field Length");
    EditLength = new QLineEdit;
    LblLengthNote = new QLabel("(Text Type)");
    grid->addWidget(new QLabel("Database Fieldname"), 0, 0);
    grid->addWidget(EditName, 0, 1);
    grid->addWidget(new QLabel("Field Display Name"), 1, 0);
    grid->addWidget(EditDisplayName, 1, 1);
    grid->addWidget(new QLabel("Field Type"), 2, 0);
    grid->addWidget(ComboType, 2, 1);
    grid->addWidget(LblLength, 3, 0);
    grid->addWidget(EditLength, 3, 1);
    grid->addWidget(LblLengthNote, 3, 2);
    top->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnOK = new QPushButton("&OK");
    BtnCancel = new QPushButton("&Cancel");
    BtnOK->setDefault(true);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    top->addLayout(buttons);
    // This class is no QObject, so the dialog serves as the context of the connections and they
    // end with it.
    QObject::connect(BtnOK, &QPushButton::clicked, Dialog, [this] { AcceptClicked(); });
    QObject::connect(BtnCancel, &QPushButton::clicked, Dialog, &QDialog::reject);
    QObject::connect(ComboType, &QComboBox::currentIndexChanged, Dialog, [this] { UpdateLengthRow(); });
    ShowError = [](const std::string& text) { platform::RunMessageBox(text); };
    // Comes last because it needs the widgets. A new form thus starts as a text field of length
    // 30.
    SetFieldSpec("", "", "30", "C");
}

TB8GuiQMOFieldEditForm::~TB8GuiQMOFieldEditForm() { delete Dialog; }

void TB8GuiQMOFieldEditForm::SetFieldSpec(const std::string& name, const std::string& displayName,
                                          const std::string& lengthText, const std::string& typeLetter)
{
    EditName->setText(ToQ(name));
    EditDisplayName->setText(ToQ(displayName));
    EditLength->setText(ToQ(lengthText));
    int index = -1;
    if (!typeLetter.empty()) {
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(typeLetter[0])));
        // strchr also finds the closing zero of a string, so a zero letter is kept out; it would
        // give an index beyond the last type. For "n" the letter is "N" at position 4, hence index
        // 3, "Integer".
        const char* at = letter ? std::strchr(kTypeLetters, letter) : nullptr;
        index = at ? static_cast<int>(at - kTypeLetters) - 1 : -1; // "U" selects nothing
    }
    ComboType->setCurrentIndex(index);
    // Qt signals an index change only when the index differs, so the row is also brought up to
    // date here.
    UpdateLengthRow();
}

// Only the visibility changes; the entered length stays in its field and is there again when the
// type returns to text.
void TB8GuiQMOFieldEditForm::UpdateLengthRow()
{
    const bool text = ComboType->currentIndex() == 0;
    LblLength->setVisible(text);
    EditLength->setVisible(text);
    LblLengthNote->setVisible(text);
}

std::string TB8GuiQMOFieldEditForm::GetFieldName() const { return FromQ(EditName->text()); }
std::string TB8GuiQMOFieldEditForm::GetFieldDisplayName() const { return FromQ(EditDisplayName->text()); }

std::string TB8GuiQMOFieldEditForm::GetFieldType() const
{
    const int index = ComboType->currentIndex();
    // Skips the "U": index 2, "Date", reads position 3, which is "D".
    return index < 0 ? std::string() : std::string(1, kTypeLetters[index + 1]);
}

int TB8GuiQMOFieldEditForm::GetFieldLength() const
{
    return ComboType->currentIndex() == 0 ? ToInt(TrimBlanks(FromQ(EditLength->text()))) : 1;
}

// The first failing check decides the message, so missing entries are reported before malformed
// ones. All checks work on trimmed text.
std::string TB8GuiQMOFieldEditForm::CheckEntries() const
{
    const std::string name = TrimBlanks(GetFieldName());
    const std::string display = TrimBlanks(GetFieldDisplayName());
    const std::string length = TrimBlanks(FromQ(EditLength->text()));
    if (name.empty())
        return "Database fieldname not defined.";
    if (display.empty())
        return "Field displayname not defined.";
    if (ComboType->currentIndex() < 0)
        return "Field type not defined.";
    if (ComboType->currentIndex() == 0 && length.empty())
        return "Field length not defined.";
    // When an existing field is edited, its own name must not be in UsedNames, or keeping the name
    // would be refused as a duplicate.
    for (const std::string& used : UsedNames)
        if (SameTextAscii(used, name))
            return "Duplicate database fieldname.";
    // A name is legal when AsIdentifier has nothing to remove: "Road No" would become "RoadNo" and
    // is refused, as is "2nd", which starts with a digit.
    if (name.size() > 10 || !SameTextAscii(name, AsIdentifier(name)))
        return "Illegal database fieldname.";
    if (!IsLettersDigitsSpaces(display, 64))
        return "Illegal field displayname.";
    const int n = ToInt(length);
    if (n <= 0 || n > 1024)
        return "Illegal database field length.";
    return std::string();
}

// On a failure the dialog stays open with the entries untouched. An unset ShowError suppresses the
// message but not the refusal.
bool TB8GuiQMOFieldEditForm::AcceptClicked()
{
    const std::string error = CheckEntries();
    if (!error.empty()) {
        if (ShowError)
            ShowError(error);
        return false;
    }
    Dialog->accept();
    return true;
}

// Blocks until the dialog closes. The dialog object lives on after that, so the getters can still
// read the entries until this form is destroyed.
bool TB8GuiQMOFieldEditForm::Execute()
{
    EditName->setFocus();
    return Dialog->exec() == QDialog::Accepted;
}
