/*
 * Keeps the installed maker in a function-local static, built on first use, so installing it does
 * not depend on static initialisation order.
 */
#include "foundation/app/QCECalculator.h"

namespace {
TQCalculatorMaker& Maker() {
    static TQCalculatorMaker maker;
    return maker;
}
} // namespace

void InstallCalculatorForm(TQCalculatorMaker maker) { Maker() = std::move(maker); }

std::unique_ptr<TQCECalculator> MakeCalculatorForm() { return Maker() ? Maker()() : nullptr; }
