/*
 * Builds a calculator dialog and evaluates what its box holds. Keypad and typing edit the same
 * text; Evaluate, "=" and OK all end in one private method, which prefers a selected history entry
 * to the box and writes the result over the box. A successful evaluation sets JustEvaluated, which
 * the next key reads to choose between extending the result and starting afresh. The box holds
 * Unicode while the methods work in Windows-1252, so text is converted between them.
 */
#include "shell/dialogs/QCalculatorForm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/app/QAppServices.h"
#include "foundation/base/QEquationParser.h"
#include "foundation/base/QStrUtils.h"
#include "foundation/base/QValueText.h"
#include "platform/core/CodePage.h"

namespace {
// The position in this list is the place on the keypad, five keys to a row: "x^y", entry 22, lands
// in row 4, column 2. A key inserted earlier shifts those after it.
const char* const kKeys[] = {"7", "8", "9", "/", "Exp", "4", "5", "6", "*", "Sin", "1", "2",  "3",
                             "-", "Cos", "0", ".", "=", "+", "Ln", "(", ")", "x^y"};
bool IsFunctionKey(const std::string& k) { return k == "Exp" || k == "Sin" || k == "Cos" || k == "Ln"; }
bool IsOperatorKey(const std::string& k) { return k == "/" || k == "*" || k == "-" || k == "+"; }
} // namespace

TQCalculatorForm::TQCalculatorForm() {
    setWindowTitle("Qorvel Calculator");
    Box = new QLineEdit(this);
    History = new QListWidget(this);
    History->setFixedWidth(110);
    Keypad = new QWidget(this);
    auto* grid = new QGridLayout(Keypad);
    int i = 0;
    for (const char* key : kKeys) {
        auto* b = new QPushButton(key, Keypad);
        const std::string caption = key;
        connect(b, &QPushButton::clicked, this, [this, caption] { PressKey(caption); });
        grid->addWidget(b, i / 5, i % 5);
        ++i;
    }
    Advanced = new QCheckBox("&Advanced mode", this);
    BtnOK = new QPushButton("&OK", this);
    BtnCancel = new QPushButton("&Cancel", this);
    BtnEvaluate = new QPushButton("Evaluate", this);
    auto* middle = new QHBoxLayout;
    middle->addWidget(History);
    middle->addWidget(Keypad);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Advanced);
    buttons->addStretch();
    buttons->addWidget(BtnEvaluate);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Box);
    layout->addLayout(middle, 1);
    layout->addLayout(buttons);
    connect(Advanced, &QCheckBox::toggled, this, [this](bool on) { SetAdvancedMode(on); });
    connect(BtnEvaluate, &QPushButton::clicked, this, [this] { EvaluateClicked(); });
    connect(BtnOK, &QPushButton::clicked, this, [this] { OkClicked(); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // textEdited fires for the user's typing but not for setText, so a result written by
    // SetExpression keeps JustEvaluated. Typing drops the selection because Evaluate would
    // otherwise use the selected entry instead of the new text.
    connect(Box, &QLineEdit::textEdited, this, [this] {
        History->clearSelection();
        JustEvaluated = false;
    });
}

TQCalculatorForm::~TQCalculatorForm() = default;

std::string TQCalculatorForm::GetExpression() const { return platform::Utf8ToCp1252(Box->text().toStdString()); }
void TQCalculatorForm::SetExpression(const std::string& Text) {
    Box->setText(QString::fromStdString(platform::Cp1252ToUtf8(Text)));
}
bool TQCalculatorForm::GetAdvancedVisible() const { return Advanced->isVisible(); }
void TQCalculatorForm::SetAdvancedVisible(bool Visible) { Advanced->setVisible(Visible); }

void TQCalculatorForm::SetAdvancedMode(bool On) {
    // setChecked emits toggled, which calls this method again; the state matches by then, so the
    // nested call stops recursing.
    if (Advanced->isChecked() != On) Advanced->setChecked(On);
    Keypad->setVisible(!On);
    History->setFixedWidth(On ? 353 : 110);
}

void TQCalculatorForm::PressKey(const std::string& Caption) {
    if (Caption == "=") {
        // Returns early so that the reset below does not undo the JustEvaluated set by the
        // evaluation.
        EvaluateClicked();
        return;
    }
    std::string text = GetExpression();
    if (IsOperatorKey(Caption)) {
        // An operator extends a result: after 12, "+" gives "12+", while "7" gives just "7" and
        // "Sin" gives "Sin(".
        text += Caption;
    } else if (Caption == "x^y") {
        text += "^";
    } else {
        if (JustEvaluated) text.clear();
        text += IsFunctionKey(Caption) ? Caption + "(" : Caption;
    }
    JustEvaluated = false;
    SetExpression(text);
    Box->setCursorPosition(Box->text().size());
    Box->setFocus();
}

void TQCalculatorForm::ShowError(const std::string& Text) {
    Error = Text;
    if (std::unique_ptr<TQDialogService> dialogs = MakeDialogService())
        dialogs->MessageBox(Text, TQMsgKind::Error, TQMsgButtons::OK);
}

bool TQCalculatorForm::Evaluate(bool AddToHistory) {
    Error.clear();
    const QList<QListWidgetItem*> selected = History->selectedItems();
    const bool fromBox = selected.isEmpty();
    const std::string expression = fromBox ? TrimBlanks(GetExpression())
                                           : platform::Utf8ToCp1252(selected.front()->text().toStdString());
    double value = 0;
    // A plain number is only rewritten in general format and reaches neither the parser nor the
    // history.
    if (TryStrToFloat(expression, value)) {
        SetExpression(FloatToStrGeneral(value));
        JustEvaluated = true;
        return true;
    }
    try {
        const std::string box = GetExpression();
        TEquationParser parser([&box](const std::string& name, int32_t, TEPBinding& binding) {
            double x = 0;
            // X has a value only while the box holds a number: with 5 there and the history entry
            // 2*(X+1) selected, the result is 12.
            if (name == "X" && TryStrToFloat(TrimBlanks(box), x)) {
                binding.Kind = epvValue;
                binding.Value = x;
            }
        });
        parser.SetEquation(expression);
        if (!parser.Parsed()) {
            ShowError("Error parsing expression: " + parser.ErrorText());
            return false;
        }
        parser.ResolveVariables();
        value = parser.Evaluate();
        if (!parser.Evaluated()) {
            ShowError("Error evaluating expression: " + parser.ErrorText());
            return false;
        }
    } catch (const std::exception&) {
        ShowError("Calculation error.");
        return false;
    }
    SetExpression(FloatToStrGeneral(value));
    // Entries run again from the history are not added a second time, and OK passes false.
    if (fromBox && AddToHistory) History->insertItem(0, QString::fromStdString(platform::Cp1252ToUtf8(expression)));
    JustEvaluated = true;
    return true;
}

bool TQCalculatorForm::EvaluateClicked() { return Evaluate(true); }

void TQCalculatorForm::OkClicked() {
    // After a failure the dialog stays open; after a success the box holds the result for
    // GetExpression.
    if (Evaluate(false)) accept();
}
