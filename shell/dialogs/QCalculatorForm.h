#pragma once
// The calculator window: an expression box with a keypad, a history of
// earlier expressions and the equation parser behind "Evaluate". The one
// variable, X, stands for the number in the box when evaluating.
#include <string>

#include <QDialog>

#include "foundation/app/QCECalculator.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

class TQCalculatorForm : public QDialog, public TQCECalculator {
public:
    TQCalculatorForm();
    ~TQCalculatorForm() override;

    std::string GetExpression() const override;
    void SetExpression(const std::string& Text) override;
    bool GetAdvancedVisible() const override;
    void SetAdvancedVisible(bool Visible) override;

    QLineEdit* Box = nullptr;
    QListWidget* History = nullptr;
    QWidget* Keypad = nullptr;
    QCheckBox* Advanced = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;
    QPushButton* BtnEvaluate = nullptr;

    // A keypad key by its caption ("7", "+", "Sin", "x^y", "=").
    void PressKey(const std::string& Caption);
    void SetAdvancedMode(bool On);
    // "Evaluate" and "=": true on success.
    bool EvaluateClicked();
    void OkClicked();
    // The last error text shown; empty after a success.
    const std::string& LastError() const { return Error; }

private:
    bool Evaluate(bool AddToHistory);
    void ShowError(const std::string& Text);
    bool JustEvaluated = false;
    std::string Error;
};
