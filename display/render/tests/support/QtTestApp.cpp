#include <QApplication>

#include "platform/gfx/tests/support/QtAppEnvironment.h"

// One application for the display tests: widgets need QApplication.
namespace {
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment<QApplication>);
}
