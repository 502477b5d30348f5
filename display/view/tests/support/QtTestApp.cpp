#include <QApplication>

#include "platform/gfx/tests/support/QtAppEnvironment.h"

namespace {
// Map views are widgets: the whole run needs a widget application.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment<QApplication>);
}
