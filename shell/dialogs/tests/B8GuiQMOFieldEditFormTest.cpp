#include "shell/dialogs/B8GuiQMOFieldEditForm.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TCheckRow {
    const char* name;
    const char* display;
    const char* length;
    const char* type;
    const char* error; // "" accepted
};

const std::string kLongName(65, 'a');
const std::string kLongestName(64, 'a');

TEST(FieldEditForm, OkChecksInOrder)
{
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
        form.UsedNames = {"AREA"};
        form.SetFieldSpec(row.name, row.display, row.length, row.type);
        form.Dialog->show();
        QTest::mouseClick(form.BtnOK, Qt::LeftButton);
        SCOPED_TRACE(std::string(row.name) + " / " + row.display + " / " + row.length + " / " + row.type);
        if (*row.error) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0], row.error);
            EXPECT_TRUE(form.Dialog->isVisible());
        } else {
            EXPECT_TRUE(errors.empty());
            EXPECT_EQ(form.Dialog->result(), QDialog::Accepted);
        }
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
    const Row rows[] = {{"C", 0, "C", 30, true}, {"l", 1, "L", 1, false}, {"D", 2, "D", 1, false},
                        {"N", 3, "N", 1, false}, {"F", 4, "F", 1, false}, {"U", -1, "", 1, false},
                        {"X", -1, "", 1, false}, {"", -1, "", 1, false}};
    for (const Row& row : rows) {
        TB8GuiQMOFieldEditForm form;
        form.SetFieldSpec("A", "B", "30", row.letter);
        form.Dialog->show();
        EXPECT_EQ(form.ComboType->currentIndex(), row.index) << row.letter;
        EXPECT_EQ(form.GetFieldType(), row.type) << row.letter;
        EXPECT_EQ(form.GetFieldLength(), row.length) << row.letter;
        EXPECT_EQ(form.EditLength->isVisible(), row.lengthShown) << row.letter;
    }
    TB8GuiQMOFieldEditForm form;
    form.SetFieldSpec("A", "B", "x", "C");
    EXPECT_EQ(form.GetFieldLength(), 0);
}

} // namespace
