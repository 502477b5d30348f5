/*
 * Drives the input, colour and message dialogs through their toolkit-neutral calls and checks that
 * real Qt windows answer. Each call blocks until its window closes, so the closing action is
 * queued beforehand.
 */
#include "shell/B8GuiDialogs.h"

#include <functional>

#include <QApplication>
#include <QColorDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include "foundation/app/QDialogs.h"

namespace {

// Polls every 10 ms from inside the dialog's own event loop and runs the action once, on the first
// modal widget found. Whatever the action captures by reference must live until then.
void WhenShown(std::function<void(QWidget*)> action) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            timer->stop();
            // Deferred, because deleting the timer here would destroy the lambda still running.
            timer->deleteLater();
            action(w);
        }
    });
    timer->start();
}

TEST(GuiDialogs, TheObjectModelsDialogsOpenQtWindows) {
    InstallGuiDialogs();

    std::string title;
    WhenShown([&](QWidget* w) {
        auto* dialog = qobject_cast<QInputDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle().toStdString();
        dialog->setTextValue("10");
        dialog->accept();
    });
    std::string value = "3";
    EXPECT_TRUE(InputQuery("look for Leafs where:", "Value = 3", value));
    EXPECT_EQ(title, "look for Leafs where:");
    EXPECT_EQ(value, "10");

    WhenShown([](QWidget* w) {
        auto* dialog = qobject_cast<QColorDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->setCurrentColor(QColor(255, 0, 0));
        dialog->accept();
    });
    TQColorDialog colours;
    colours.Color = 0x00FF0000;
    EXPECT_TRUE(colours.Execute());
    // Red sits in the low byte: QColor(255, 0, 0) comes back as 0x000000FF, replacing the initial
    // 0x00FF0000.
    EXPECT_EQ(colours.Color, 0x000000FFu);

    std::string shown;
    WhenShown([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        shown = box->text().toStdString();
        box->accept();
    });
    ShowMessage("Target Undefined!");
    EXPECT_EQ(shown, "Target Undefined!");

    // The runners outlast this test, so they are reset for later ones.
    SetInputQueryRunner(nullptr);
    SetColorDialogRunner(nullptr);
    SetShowMessageRunner(nullptr);
}

} // namespace
