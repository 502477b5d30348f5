/*
 * Registers a QApplication environment with GoogleTest during static initialisation, before the
 * tests run.
 */
#include <QApplication>

#include "platform/gfx/tests/support/QtAppEnvironment.h"

namespace {
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment<QApplication>);
}
