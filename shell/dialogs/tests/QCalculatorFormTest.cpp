#include "shell/dialogs/QCalculatorForm.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QWidget>

#include "foundation/app/QAppServices.h"

namespace {

class RecordingDialogs : public TQDialogService {
public:
    explicit RecordingDialogs(std::vector<std::string>* m) : Messages(m) {}
    TQMsgResult MessageBox(const std::string& text, TQMsgKind, TQMsgButtons) override {
        Messages->push_back(text);
        return TQMsgResult::OK;
    }
    bool ExecuteColorDialog(TQColorDialogState&) override { return false; }
    bool ExecuteOpenDialog(TQOpenDialogState&) override { return false; }
    std::vector<std::string>* Messages;
};

class Calculator : public ::testing::Test {
protected:
    void SetUp() override {
        TQAppForms forms = previous;
        forms.DialogService = [this] { return std::make_unique<RecordingDialogs>(&messages); };
        InstallAppForms(forms);
    }
    void TearDown() override { InstallAppForms(previous); }
    void Keys(std::initializer_list<const char*> keys) {
        for (const char* k : keys) calc.PressKey(k);
    }
    TQAppForms previous = AppForms();
    std::vector<std::string> messages;
    TQCalculatorForm calc;
};

TEST_F(Calculator, KeysBuildTheExpressionAndEqualsEvaluates) {
    EXPECT_EQ(calc.windowTitle().toStdString(), "Qorvel Calculator");
    Keys({"1", "2", "+", "3", "x^y", "2"});
    EXPECT_EQ(calc.GetExpression(), "12+3^2");
    calc.PressKey("=");
    EXPECT_EQ(calc.GetExpression(), "21");
    ASSERT_EQ(calc.History->count(), 1);
    EXPECT_EQ(calc.History->item(0)->text().toStdString(), "12+3^2");
    // An operator goes on from the result; a digit starts anew.
    calc.PressKey("*");
    EXPECT_EQ(calc.GetExpression(), "21*");
    calc.PressKey("=");
    EXPECT_EQ(calc.LastError().rfind("Error parsing expression: ", 0), 0u) << calc.LastError();
    calc.SetExpression("4");
    calc.PressKey("=");
    Keys({"Sin", "0", ")"});
    EXPECT_EQ(calc.GetExpression(), "Sin(0)");
    EXPECT_TRUE(calc.EvaluateClicked());
    EXPECT_EQ(calc.GetExpression(), "0");
    // A plain number is shown again in normal form and not kept.
    calc.SetExpression(" 12.50 ");
    EXPECT_TRUE(calc.EvaluateClicked());
    EXPECT_EQ(calc.GetExpression(), "12.5");
    EXPECT_EQ(calc.History->count(), 2);
}

TEST_F(Calculator, XIsTheNumberInTheBox) {
    // Typed into the box, X is the box text itself, which is not a number.
    calc.SetExpression("X*2");
    EXPECT_FALSE(calc.EvaluateClicked());
    EXPECT_EQ(calc.LastError().rfind("Error evaluating expression: ", 0), 0u) << calc.LastError();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], calc.LastError());
    // From the history, with 21 in the box.
    calc.History->addItem("X*2");
    calc.History->item(0)->setSelected(true);
    calc.SetExpression("21");
    EXPECT_TRUE(calc.EvaluateClicked());
    EXPECT_EQ(calc.GetExpression(), "42");
    EXPECT_EQ(calc.History->count(), 1);
    calc.History->clearSelection();
    calc.SetExpression("Y+1");
    EXPECT_FALSE(calc.EvaluateClicked());
}

TEST_F(Calculator, OkEvaluatesWithoutHistoryAndAdvancedModeHidesTheKeypad) {
    calc.SetExpression("2*(3+4)");
    calc.OkClicked();
    EXPECT_EQ(calc.result(), QDialog::Accepted);
    EXPECT_EQ(calc.GetExpression(), "14");
    EXPECT_EQ(calc.History->count(), 0);
    calc.SetAdvancedMode(true);
    EXPECT_TRUE(calc.Keypad->isHidden());
    EXPECT_EQ(calc.History->width(), 353);
    calc.SetAdvancedMode(false);
    EXPECT_FALSE(calc.Keypad->isHidden());
    EXPECT_EQ(calc.History->width(), 110);
}

} // namespace
