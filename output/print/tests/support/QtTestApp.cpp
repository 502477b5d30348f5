#include <QApplication>

#include "platform/gfx/tests/support/QtAppEnvironment.h"

// One application for the output tests: the printer and the dialogs need QApplication.
namespace {
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment<QApplication>);
}
