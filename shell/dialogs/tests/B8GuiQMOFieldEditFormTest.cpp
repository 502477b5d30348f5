/*
 * Drives the field editor dialog through its OK button and its getters, with tables of entries and
 * the error each must give. Every case builds its own form, fills it by SetFieldSpec or by typing,
 * and shows it before anything is clicked or checked for visibility. Errors go to a vector through
 * the ShowError hook instead of a message box, and ClickOk compares that vector and the dialog's
 * state with the expected text.
 */
#include "shell/dialogs/B8GuiQMOFieldEditForm.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "platform/core/CodePage.h"
#include "platform/gui/tests/support/TypeText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One set of entries for SetFieldSpec. The length is text because the rows also try blanks and
// "abc".
struct TCheckRow {
    const char* name;
    const char* display;
    const char* length;
    const char* type;
    const char* error; // "" accepted
};

// One letter over the display name limit and exactly on it: 65 is refused, 64 is taken.
const std::string kLongName(65, 'a');
const std::string kLongestName(64, 'a');

// OK clicked with the entries made: error "" is taken (no box, the dialog
// accepted); any other is the one box shown, the dialog left open.
void ClickOk(TB8GuiQMOFieldEditForm& form, const std::vector<std::string>& errors, const char* error)
{
    QTest::mouseClick(form.BtnOK, Qt::LeftButton);
    if (*error) {
        // ASSERT leaves only this helper, not the calling test, but it keeps errors[0] from being
        // read in an empty vector.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], error);
        EXPECT_TRUE(form.Dialog->isVisible());
    } else {
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(form.Dialog->result(), QDialog::Accepted);
    }
}

TEST(FieldEditForm, OkChecksInOrder)
{
    // Apart from the accepted rows, each holds a single faulty entry, so the message can be pinned
    // to one check. The limits are tried from both sides: names of 10 and 11 characters, lengths 0
    // and 1, 1024 and 1025.
    const TCheckRow rows[] = {
        {"  ", "Species", "30", "C", "Database fieldname not defined."},
        {"SPECIES", " ", "30", "C", "Field displayname not defined."},
        {"SPECIES", "Species", "30", "", "Field type not defined."},
        {"SPECIES", "Species", " ", "C", "Field length not defined."},
        {"area", "Area", "30", "C", "Duplicate database fieldname."},
        {"SPECIES_NAME", "Species", "30", "C", "Illegal database fieldname."}, // longer than 10
        {"SPECIES_NO", "Species", "30", "C", ""},                             // 10 characters
        {"SPECIES_NOS", "Species", "30", "C", "Illegal database fieldname."},  // 11 characters
        {"S", "Species", "1", "C", ""},
        {"1SPECIES", "Species", "30", "C", "Illegal database fieldname."},     // starts with a digit
        {"SPE-CIES", "Species", "30", "C", "Illegal database fieldname."},
        {"SPECIES", "Species|x", "30", "C", "Illegal field displayname."},
        {"SPECIES", kLongName.c_str(), "30", "C", "Illegal field displayname."},
        {"SPECIES", kLongestName.c_str(), "30", "C", ""}, // 64 characters
        {"SPECIES", "Species", "0", "C", "Illegal database field length."},
        {"SPECIES", "Species", "1025", "C", "Illegal database field length."},
        {"SPECIES", "Species", "abc", "C", "Illegal database field length."},
        {"SPECIES", "Species", "1024", "C", ""},
        {"Year_2", "Year planted 2", "30", "N", ""},
    };
    for (const TCheckRow& row : rows) {
        TB8GuiQMOFieldEditForm form;
        std::vector<std::string> errors;
        form.ShowError = [&](const std::string& t) { errors.push_back(t); };
        // Makes the "area" row a duplicate although the case differs; no other row uses this name.
        form.UsedNames = {"AREA"};
        form.SetFieldSpec(row.name, row.display, row.length, row.type);
        form.Dialog->show();
        SCOPED_TRACE(std::string(row.name) + " / " + row.display + " / " + row.length + " / " + row.type);
        ClickOk(form, errors, row.error);
    }
}

// Display names are letters of any script, digits and spaces, at most 64
// letters, typed into the field as the user types them.
TEST(FieldEditForm, DisplayNamesOfAnyScript)
{
    const QString macrons64 = QString::fromUtf8("\xC4\x81").repeated(64);
    struct Row {
        QString display;
        const char* error; // "" accepted
    };
    // The limit counts letters, not bytes or UTF-16 units. In the row starting with a lone mark
    // the literal is split before "a", because a hex escape would otherwise swallow that letter as
    // another digit.
    const Row rows[] = {
        {QString::fromUtf8("Ingoa w\xC4\x81hi"), ""},
        {QString::fromUtf8("Momo caf\xC3\xA9"), ""},
        {QString::fromUtf8("\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 2"), ""},     // Greek
        {QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC"), ""},                        // Chinese
        {QString::fromUtf8("\xC5\x92uvre \xC5\xA0ibenik"), ""},                     // letters 1252 holds
        {QString::fromUtf8("\xF0\x90\x90\x80 Deseret"), ""},                        // a letter past the BMP
        {QString::fromUtf8("Ingoa wa\xCC\x84hi"), ""},                              // a macron typed apart
        {macrons64, ""},                                                            // 64 letters, 128 bytes held
        {macrons64 + QString::fromUtf8("\xC4\x81"), "Illegal field displayname."}, // 65 letters
        {QString::fromUtf8("Momo-caf\xC3\xA9"), "Illegal field displayname."},
        {QString::fromUtf8("w\xC4\x81hi|x"), "Illegal field displayname."},
        {QString::fromUtf8("Kāinga \xF0\x9F\x8F\xA0"), "Illegal field displayname."}, // an emoji is no letter
        {QString::fromUtf8("caf\xC3\xA9\xE2\x82\xAC"), "Illegal field displayname."},   // nor the euro sign
        {QString::fromUtf8("\xCC\x84" "a"), "Illegal field displayname."},            // a mark on no letter
        {QString::fromUtf8("Price \xC2\xBD"), "Illegal field displayname."},          // a fraction is no digit
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.display.toStdString());
        TB8GuiQMOFieldEditForm form;
        std::vector<std::string> errors;
        form.ShowError = [&](const std::string& t) { errors.push_back(t); };
        // The display name starts empty, so the field ends up with just what is typed below.
        form.SetFieldSpec("PLACE", "", "30", "C");
        form.Dialog->show();
        testsupport::TypeText(form.EditDisplayName, row.display);
        // Shows that the field took the text unchanged, so a refusal comes from the OK check and
        // not from lost input.
        ASSERT_EQ(form.EditDisplayName->text(), row.display);
        ClickOk(form, errors, row.error);
        // The getter's text must convert back to what was typed even for letters Windows-1252
        // lacks, such as the Greek row, so a lossy conversion would fail here.
        if (!*row.error)
            EXPECT_EQ(QString::fromUtf8(platform::Cp1252ToUtf8(form.GetFieldDisplayName())), row.display);
    }
}

TEST(FieldEditForm, TypeLettersAndLength)
{
    struct Row {
        const char* letter;
        int index;
        const char* type;
        int length;
        bool lengthShown;
    };
    // Each row passes length "30", yet only type C keeps it; the rest answer 1 and hide the length
    // box. A small "l" selects L, while U, X and an empty letter select nothing and give an empty
    // type.
    const Row rows[] = {{"C", 0, "C", 30, true}, {"l", 1, "L", 1, false}, {"D", 2, "D", 1, false},
                        {"N", 3, "N", 1, false}, {"F", 4, "F", 1, false}, {"U", -1, "", 1, false},
                        {"X", -1, "", 1, false}, {"", -1, "", 1, false}};
    for (const Row& row : rows) {
        TB8GuiQMOFieldEditForm form;
        form.SetFieldSpec("A", "B", "30", row.letter);
        // isVisible is false for a child of a hidden window, so the dialog must be shown before
        // the length box is checked.
        form.Dialog->show();
        EXPECT_EQ(form.ComboType->currentIndex(), row.index) << row.letter;
        EXPECT_EQ(form.GetFieldType(), row.type) << row.letter;
        EXPECT_EQ(form.GetFieldLength(), row.length) << row.letter;
        EXPECT_EQ(form.EditLength->isVisible(), row.lengthShown) << row.letter;
    }
    // A length that is no number reads as 0, which lies below the accepted range of 1 to 1024.
    TB8GuiQMOFieldEditForm form;
    form.SetFieldSpec("A", "B", "x", "C");
    EXPECT_EQ(form.GetFieldLength(), 0);
}

} // namespace
