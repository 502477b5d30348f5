/*
 * Tests the dialog that edits a layer's fields and their values, along with the small projection
 * dialog. The fixture replaces the form's hooks for errors, questions, name input and the field
 * editor, so no test waits for a user: a test sets the answers in the fixture, runs a command,
 * then compares the field spec and values the form gives back. The field editor's own checks still
 * run, on an editor that is never shown.
 */
#include "shell/dialogs/B8GuiQMOFieldsEditForm.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/dialogs/B8GuiQMOFieldEditForm.h"

namespace {

// Holds the form with the scripted answers (yes, typedName, newField) and what the hooks recorded.
// GoogleTest makes a new fixture for each test, so nothing carries over between tests, only
// between steps within one.
class FieldsForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        form.ShowError = [this](const std::string& t) { errors.push_back(t); };
        form.Confirm = [this](const std::string& q) {
            questions.push_back(q);
            return yes;
        };
        // Keeps the suggested name before overwriting it, so a test can check both what was
        // offered and what came of the typed name.
        form.InputQuery = [this](const std::string&, const std::string&, std::string& value) {
            offered = value;
            value = typedName;
            return true;
        };
        // Stands in for running the editor window. The used names are copied first, since the
        // editor is only at hand during this call, and its errors go to a list of their own, apart
        // from the form's.
        form.ExecuteFieldEditor = [this](TB8GuiQMOFieldEditForm& editor) {
            editorUsed = editor.UsedNames;
            editor.ShowError = [this](const std::string& t) { editorErrors.push_back(t); };
            // A null newField plays the user cancelling.
            if (!newField)
                return false;
            editor.SetFieldSpec(newField[0], newField[1], newField[2], newField[3]);
            // Runs the editor's real acceptance check, so a duplicate name makes this false and
            // the form must leave its fields alone.
            return editor.AcceptClicked();
        };
    }
    void SetValue(int row, const char* value) { form.Grid->item(row, 1)->setText(value); }

    TB8GuiQMOFieldsEditForm form;
    std::vector<std::string> errors, questions;
    bool yes = true;
    std::string typedName, offered;
    // Points to four texts: name, display name, length, type. The length precedes the type here,
    // while in a spec the type comes first.
    const char* const* newField = nullptr;
    TQStringList editorUsed;
    std::vector<std::string> editorErrors;
};

// Fields are separated by "|" and their parts by "%": name, display name, type letter, length.
// NAME is thus text of up to 10 characters.
const char* const kSpec = "NAME%Name%C%10|COUNT%Count%N%9";

TEST_F(FieldsForm, SetDataThenGetFieldSpecRoundTrips)
{
    // Three values for two fields: the third is dropped, and that alone does not count as a
    // modification.
    form.SetData("Trees", kSpec, {}, "Kauri|12|surplus");
    EXPECT_EQ(form.Dialog->windowTitle().toStdString(), "Map Layer Fields: Trees");
    EXPECT_EQ(form.GetFieldSpec(), kSpec);
    EXPECT_EQ(form.GetValues(), "Kauri|12"); // cut to the field count
    EXPECT_FALSE(form.FieldsModified());
    EXPECT_EQ(form.Tabs->currentIndex(), 1);
    EXPECT_EQ(form.FieldList->topLevelItemCount(), 2);
    EXPECT_EQ(form.FieldList->topLevelItem(1)->text(2).toStdString(), "Integer");

    // Without fields there are no values to fill in, so the second tab is hidden and the first one
    // is current.
    form.SetData("Empty", "", {}, "");
    EXPECT_EQ(form.Tabs->currentIndex(), 0);
    EXPECT_FALSE(form.Tabs->isTabVisible(1));
}

TEST_F(FieldsForm, OkRefusesValuesNamingTheField)
{
    struct Row {
        const char* name;
        const char* count;
        bool accepted;
        const char* error;
    };
    // "Kahikatea tree" has 14 characters where NAME allows 10, and "twelve" is not a number. Their
    // expected errors stop at the bracket, as only the start of the message is compared.
    const Row rows[] = {
        {"Kauri", "12", true, ""},
        {"Kauri|Rimu", "12", false, "Illegal value for \"Name\" field (a value may not hold \"|\")."},
        {"Kahikatea tree", "12", false, "Illegal value for \"Name\" field ("},
        {"Kauri", "twelve", false, "Illegal value for \"Count\" field ("},
    };
    for (const Row& row : rows) {
        errors.clear();
        form.SetData("Trees", kSpec, {}, "");
        form.Dialog->show();
        SetValue(0, row.name);
        SetValue(1, row.count);
        QTest::mouseClick(form.BtnOK, Qt::LeftButton);
        SCOPED_TRACE(row.name);
        EXPECT_EQ(form.Dialog->result() == QDialog::Accepted, row.accepted);
        if (!row.accepted) {
            ASSERT_EQ(errors.size(), 1u);
            // rfind with position 0 can match only at the start, which makes this a prefix test.
            EXPECT_EQ(errors[0].rfind(row.error, 0), 0u) << errors[0];
            EXPECT_TRUE(form.Dialog->isVisible());
        }
        // The rows share one form, so the Accepted left by the first row would otherwise still be
        // there when the next row is judged.
        form.Dialog->setResult(0);
    }
}

TEST_F(FieldsForm, BuiltInConfigurationKeepsMatchingValuesIgnoringCase)
{
    form.SetData("Forest", "species%Species%C%50|OWNER%Owner%C%20", {}, "Pinus radiata|Crown");
    // The configuration list was empty, so building the menu adds the built-in entry and marks the
    // configurations as modified.
    form.RebuildQuickMenu();
    EXPECT_TRUE(form.ConfigurationsModified());
    ASSERT_EQ(form.Configurations().size(), 1u);
    EXPECT_EQ(form.QuickMenu->actions().at(0)->text().toStdString(), "Emissions Trading Scheme");
    form.QuickMenu->actions().at(0)->trigger();
    EXPECT_EQ(questions.back(), "Are you sure you want to apply the \"Emissions Trading Scheme\" quick field configuration?");
    EXPECT_EQ(form.FieldCount(), 5);
    // Five values, four bars: "Pinus radiata" moves to the fourth field, whose name matches
    // "species" apart from case. "Crown" is gone because the new set has no field matching OWNER.
    EXPECT_EQ(form.GetValues(), "|||Pinus radiata|");
    EXPECT_TRUE(form.FieldsModified());

    // Removing the last leaves the list empty; the next menu offers it again.
    form.RemoveConfiguration(0);
    EXPECT_TRUE(form.Configurations().empty());
    form.RebuildQuickMenu();
    EXPECT_EQ(form.Configurations().size(), 1u);
}

TEST_F(FieldsForm, SavingAConfigurationRefusesBlankNamesAndBars)
{
    // A stored configuration is its name, a bar, then the spec. A bar inside the name would make
    // the end of the name ambiguous.
    form.SetData("Trees", kSpec, {"Old|A%A%C%5"}, "");
    struct Row {
        const char* typed;
        const char* error; // "" saved
    };
    const Row rows[] = {{"   ", "Please specify a valid quick configuration name"},
                        {"Mine|Yours", "A quick configuration name may not hold \"|\""},
                        {"  Mine ", ""}};
    for (const Row& row : rows) {
        errors.clear();
        typedName = row.typed;
        form.SaveConfiguration();
        // The suggestion stays the same in each round, since the refused names before it saved
        // nothing.
        EXPECT_EQ(offered, "Quick Configuration 1");
        if (*row.error) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0], row.error);
        }
    }
    ASSERT_EQ(form.Configurations().size(), 2u);
    // The typed "  Mine " is stored without its blanks.
    EXPECT_EQ(form.Configurations()[1], std::string("Mine|") + kSpec);
    EXPECT_TRUE(form.ConfigurationsModified());
}

TEST_F(FieldsForm, FieldCommands)
{
    form.SetData("Trees", kSpec, {}, "Kauri|12");
    const char* const added[] = {"HEIGHT", "Height", "30", "F"};
    newField = added;
    form.AddField();
    EXPECT_EQ(editorUsed, (TQStringList{"NAME", "COUNT"}));
    // The length 30 given for HEIGHT becomes 1, because the editor answers 1 for types other than
    // C.
    EXPECT_EQ(form.GetFieldSpec(), std::string(kSpec) + "|HEIGHT%Height%F%1");
    EXPECT_EQ(form.GetValues(), "Kauri|12|");

    const char* const duplicate[] = {"name", "Other", "30", "C"};
    newField = duplicate;
    form.AddField(); // refused by the editor: nothing added
    EXPECT_EQ(form.FieldCount(), 3);
    EXPECT_EQ(editorErrors, (std::vector<std::string>{"Duplicate database fieldname."}));

    const char* const renamed[] = {"TITLE", "Title", "40", "C"};
    newField = renamed;
    form.EditField(0);
    // The edited field's own name, NAME, is left out of the used names; otherwise keeping it would
    // count as a duplicate.
    EXPECT_EQ(editorUsed, (TQStringList{"COUNT", "HEIGHT"}));
    EXPECT_EQ(form.GetFieldSpec(), "TITLE%Title%C%40|COUNT%Count%N%9|HEIGHT%Height%F%1");

    yes = false;
    form.DeleteField(1);
    EXPECT_EQ(form.FieldCount(), 3);
    yes = true;
    // Drops the question from the refused attempt, so the count below covers only this deletion,
    // which asks twice.
    questions.clear();
    form.DeleteField(1);
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[1], "Are you sure you want to delete the \"COUNT\" field (and associated data)?");
    // The value goes with its field: "Kauri|12|" loses its second entry and keeps the empty one
    // for HEIGHT.
    EXPECT_EQ(form.GetValues(), "Kauri|");
    form.ClearFields();
    EXPECT_EQ(form.FieldCount(), 0);
    EXPECT_TRUE(form.FieldsModified());
}

// The field list's keys on the shown form: F2 edits the selected field,
// Insert adds one, Delete deletes the selected one (after both questions);
// other keys and modified ones change nothing.
TEST_F(FieldsForm, FieldListKeys)
{
    form.SetData("Trees", kSpec, {}, "Kauri|12");
    form.Dialog->show();
    form.Tabs->setCurrentIndex(0);
    const char* const added[] = {"HEIGHT", "Height", "30", "F"};
    const char* const renamed[] = {"GIRTH", "Girth", "40", "C"};
    struct Row {
        const char* Name;
        int Key;
        Qt::KeyboardModifiers Modifiers;
        int Selected;
        const char* const* Field;
        std::string Spec;
        std::string Values;
    };
    // The rows build on each other: Spec and Values give the state after the key, which is where
    // the next row starts. Selected is a row in the list, -1 for none. Renaming COUNT to GIRTH
    // keeps its 12, while deleting NAME takes "Kauri" along.
    const Row rows[] = {
        {"Insert adds", Qt::Key_Insert, Qt::NoModifier, -1, added, std::string(kSpec) + "|HEIGHT%Height%F%1",
         "Kauri|12|"},
        {"F2 edits the selected", Qt::Key_F2, Qt::NoModifier, 1, renamed, "NAME%Name%C%10|GIRTH%Girth%C%40|HEIGHT%Height%F%1",
         "Kauri|12|"},
        {"Ctrl+Delete does nothing", Qt::Key_Delete, Qt::ControlModifier, 0, nullptr,
         "NAME%Name%C%10|GIRTH%Girth%C%40|HEIGHT%Height%F%1", "Kauri|12|"},
        {"Delete deletes the selected", Qt::Key_Delete, Qt::NoModifier, 0, nullptr, "GIRTH%Girth%C%40|HEIGHT%Height%F%1",
         "12|"},
        {"Delete deletes the last", Qt::Key_Delete, Qt::NoModifier, 1, nullptr, "GIRTH%Girth%C%40", "12"},
        {"F2 without a selection", Qt::Key_F2, Qt::NoModifier, -1, renamed, "GIRTH%Girth%C%40", "12"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        newField = row.Field;
        questions.clear();
        // A null item clears the current one, so a selection left by the previous row cannot be
        // edited by mistake.
        form.FieldList->setCurrentItem(row.Selected < 0 ? nullptr : form.FieldList->topLevelItem(row.Selected));
        form.FieldList->setFocus();
        QTest::keyClick(form.FieldList, static_cast<Qt::Key>(row.Key), row.Modifiers);
        EXPECT_EQ(form.GetFieldSpec(), row.Spec);
        EXPECT_EQ(form.GetValues(), row.Values);
        EXPECT_EQ(form.FieldList->topLevelItemCount(), form.FieldCount());
    }
    EXPECT_TRUE(form.FieldsModified());
}

TEST(ProjectionForm, AnswersOneForNZMGElseTwo)
{
    TB8GuiMGTMProjectionForm form;
    EXPECT_EQ(form.Dialog->windowTitle().toStdString(), "Data Projection Conversion");
    EXPECT_EQ(form.GetProjection(), 2);
    form.SetLabel("Exported coordinates projection");
    // The answer is not the list index: entry 1 gives 1, whereas the untouched form above gave 2.
    form.ComboProjection->setCurrentIndex(1);
    EXPECT_EQ(form.GetProjection(), 1);
}

} // namespace

TEST_F(FieldsForm, TheValueColumnFitsTheGridAsShown)
{
    // Filled before the window is shown, and again when a field is added
    // from the fields tab: the value column ends inside the grid, so its
    // caption shows and no scroll bar is needed.
    static const char* const added[4] = {"NOTE", "Note", "30", "C"};
    form.SetData("Trees", kSpec, {}, "Kauri|12");
    form.Dialog->resize(420, 300);
    form.Dialog->show();
    // Lets pending layout and resize events run, as the widths are measured right after.
    QApplication::processEvents();
    // Takes the right edge of the value column in viewport pixels and allows a gap of at most 12:
    // in a viewport 400 wide it must lie between 388 and 400.
    auto fits = [this] {
        const int right = form.Grid->columnViewportPosition(1) + form.Grid->columnWidth(1);
        return right <= form.Grid->viewport()->width() && right >= form.Grid->viewport()->width() - 12;
    };
    EXPECT_TRUE(fits()) << form.Grid->columnWidth(1) << " in " << form.Grid->viewport()->width();
    form.Tabs->setCurrentIndex(0);
    newField = added;
    form.AddField();
    form.Tabs->setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_TRUE(fits()) << form.Grid->columnWidth(1) << " in " << form.Grid->viewport()->width();
    form.Dialog->hide();
}
