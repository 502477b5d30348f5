#pragma once
// The calculator window as the application controller sees it. The window
// layer installs the maker at start-up; without one no calculator is made.
#include <functional>
#include <memory>
#include <string>

class TQCECalculator {
public:
    virtual ~TQCECalculator() = default;
    virtual std::string GetExpression() const = 0;
    virtual void SetExpression(const std::string& Text) = 0;
    virtual bool GetAdvancedVisible() const = 0;
    virtual void SetAdvancedVisible(bool Visible) = 0;
};

using TQCalculatorMaker = std::function<std::unique_ptr<TQCECalculator>()>;
void InstallCalculatorForm(TQCalculatorMaker maker);
// A new calculator window from the installed maker; none without one.
std::unique_ptr<TQCECalculator> MakeCalculatorForm();
