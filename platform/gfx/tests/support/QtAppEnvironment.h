#pragma once
// One Qt application object for a whole test run (fonts, timers and widgets
// need it); App is QGuiApplication or QApplication.
#include <QCoreApplication>

#include <gtest/gtest.h>

template <class App>
class QtAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "brakon_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) app_ = new App(argc, argv);
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    App* app_ = nullptr;
};
