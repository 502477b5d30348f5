/*
 * Runs the real modal dialogs and operates them from inside their own event loops. Each test first
 * queues an action with WhenShown, then makes the blocking call; the action reads what the dialog
 * shows, changes it and closes it, and the test checks the results afterwards. Text goes in and
 * comes out as Windows-1252, while the Qt side is compared as UTF-8.
 */
#include "platform/gui/Dialogs.h"

#include <functional>
#include <string>

#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Runs the action on the modal dialog as soon as it is shown.
void WhenShown(std::function<void(QWidget*)> action) {
    // The dialog call blocks, so the action must be waiting before it starts. The timer keeps
    // ticking in the dialog's nested loop and looks every 10 ms for an active modal window.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            // Stopped before the action runs, so the action happens once even if it processes
            // events itself. The timer is in the middle of its own signal, so its deletion is left
            // to the event loop.
            timer->stop();
            timer->deleteLater();
            action(w);
        }
    });
    timer->start();
}

// How much of the image is close to the colour.
double Share(const QImage& image, QRgb colour) {
    // Counts pixels that differ by less than 8 in each channel, and answers a fraction from 0 to
    // 1.
    int hits = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - qRed(colour)) < 8 && std::abs(qGreen(p) - qGreen(colour)) < 8 &&
                std::abs(qBlue(p) - qBlue(colour)) < 8)
                ++hits;
        }
    return double(hits) / (image.width() * image.height());
}

TEST(Dialogs, InputQueryShowsCaptionPromptAndTextAndTakesTheEntry) {
    std::string title, label, shown;
    QImage picture;
    QRect field;
    WhenShown([&](QWidget* w) {
        auto* dialog = qobject_cast<QInputDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle().toStdString();
        label = dialog->labelText().toStdString();
        shown = dialog->textValue().toStdString();
        picture = dialog->grab().toImage();
        if (auto* edit = dialog->findChild<QLineEdit*>()) field = edit->geometry();
        // The two UTF-8 bytes C3 A9 must come back as the single Windows-1252 byte E9.
        dialog->setTextValue(QString::fromUtf8("Caf\xC3\xA9 42"));
        dialog->accept();
    });
    std::string value = "12 \xB0";  // Windows-1252 degree sign
    EXPECT_TRUE(platform::RunInputQuery("Set Preset Value", "Enter new Delay [s\xE9]", value));
    EXPECT_EQ(title, "Set Preset Value");
    EXPECT_EQ(label, "Enter new Delay [s\xC3\xA9]");
    EXPECT_EQ(shown, "12 \xC2\xB0");
    EXPECT_EQ(value, "Caf\xE9 42");
    ASSERT_FALSE(picture.isNull());
    picture.save(QString(BRAKON_BINARY_DIR) + "/input_query.png");
    // The text field: a white box holding the (selected) text.
    ASSERT_TRUE(field.isValid());
    // Two pixels are cut from each side to leave the field's border out of the count.
    const QImage box = picture.copy(field.adjusted(2, 2, -2, -2));
    // The lower bound shows a white field, the upper one that something is drawn in it: an empty
    // field would be nearly all white.
    EXPECT_GT(Share(box, qRgb(255, 255, 255)), 0.4);
    EXPECT_LT(Share(box, qRgb(255, 255, 255)), 0.98);
}

TEST(Dialogs, CancelledInputLeavesTheValue) {
    WhenShown([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    std::string value = "keep";
    EXPECT_FALSE(platform::RunInputQuery("T", "P", value));
    EXPECT_EQ(value, "keep");
}

TEST(Dialogs, ColourDialogStartsWithTheColourAndGivesTheChoice) {
    uint32_t offered = 0;
    WhenShown([&](QWidget* w) {
        auto* dialog = qobject_cast<QColorDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        const QColor c = dialog->currentColor();
        // Red goes into the lowest byte, the order the program's colour has, so the two numbers
        // can be compared directly.
        offered = uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16;
        dialog->setCurrentColor(QColor(10, 20, 30));
        dialog->accept();
    });
    uint32_t colour = 0x00C08040;  // red 0x40, green 0x80, blue 0xC0
    EXPECT_TRUE(platform::RunColorDialog(colour));
    EXPECT_EQ(offered, 0x00C08040u);
    // The choice 10, 20, 30 is 0x0A, 0x14, 0x1E, and with red lowest that reads 0x001E140A.
    EXPECT_EQ(colour, 0x001E140Au);

    // The second run is cancelled and must leave the colour chosen in the first.
    WhenShown([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_FALSE(platform::RunColorDialog(colour));
    EXPECT_EQ(colour, 0x001E140Au);
}

TEST(Dialogs, MessageBoxShowsTheText) {
    std::string text;
    WhenShown([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        text = box->text().toStdString();
        box->accept();
    });
    platform::RunMessageBox("Target Undefined!");
    EXPECT_EQ(text, "Target Undefined!");
}

} // namespace
