/*
 * Passes each question to a runner held in a function-local static, which the setters replace. An
 * empty runner is tested before the call, because calling an empty std::function throws.
 */
#include "foundation/app/QDialogs.h"

namespace {

TQInputQueryRunner& InputRunner() {
    static TQInputQueryRunner runner;
    return runner;
}
TQColorDialogRunner& ColorRunner() {
    static TQColorDialogRunner runner;
    return runner;
}
TQMessageRunner& MessageRunner() {
    static TQMessageRunner runner;
    return runner;
}

} // namespace

void SetInputQueryRunner(TQInputQueryRunner runner) { InputRunner() = std::move(runner); }
void SetColorDialogRunner(TQColorDialogRunner runner) { ColorRunner() = std::move(runner); }
void SetShowMessageRunner(TQMessageRunner runner) { MessageRunner() = std::move(runner); }

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    if (!InputRunner()) return false;
    // The runner edits a copy, so text typed before a cancel does not reach the caller.
    std::string entered = value;
    if (!InputRunner()(caption, prompt, entered)) return false;
    value = entered;
    return true;
}

void ShowMessage(const std::string& text) {
    if (MessageRunner()) MessageRunner()(text);
}

bool TQColorDialog::Execute() {
    if (!ColorRunner()) return false;
    // Starts the dialog on the current colour; Color itself changes only after a confirmed choice.
    uint32_t chosen = Color;
    if (!ColorRunner()(chosen)) return false;
    Color = chosen;
    return true;
}
