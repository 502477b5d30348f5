#pragma once
// Runs the Qt event loop for the given milliseconds.
#include <QEventLoop>
#include <QTimer>

namespace testsupport {

inline void RunLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace testsupport
