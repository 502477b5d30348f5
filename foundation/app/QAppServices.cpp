/*
 * Keeps one set of window-layer makers in a function-local static, so it exists at the first call
 * whatever the start-up order.
 */
#include "foundation/app/QAppServices.h"

#include <utility>

namespace {
TQAppForms& Forms() {
    static TQAppForms forms;
    return forms;
}
} // namespace

void InstallAppForms(TQAppForms forms) { Forms() = std::move(forms); }

const TQAppForms& AppForms() { return Forms(); }

std::unique_ptr<TQDialogService> MakeDialogService() {
    return Forms().DialogService ? Forms().DialogService() : nullptr;
}
