/*
 * Checks TQStatusBar in a shown window: SetStatus must update the texts, the percent and the
 * painted progress blocks, and a bar built without the three panels must stay empty. Progress is
 * judged by pixels, as BarWindow grabs the panel and Blocks counts runs of colour in it. The rows
 * of the first test share one window, so their order matters.
 */
#include "shell/mainwindow/QStatusBar.h"

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QPalette>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A window with the three-panel bar, 400 pixels wide.
struct BarWindow {
    explicit BarWindow(bool threePanels) {
        bar = new TQStatusBar(&window, threePanels);
        window.setStatusBar(bar);
        window.resize(400, 120);
        window.show();
        // Handles the pending show, resize and layout events, so the widths read later are the
        // final ones.
        QApplication::processEvents();
    }
    QImage Progress() const {
        // RGB32 pixels read back as opaque, so they compare equal to the palette colours from Face
        // and Highlight.
        return bar->ProgressPanel()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    QMainWindow window;
    TQStatusBar* bar = nullptr;
};

QRgb Face(const QWidget* w) { return w->palette().color(QPalette::Button).rgb(); }
QRgb Highlight(const QWidget* w) { return w->palette().color(QPalette::Highlight).rgb(); }

// The blocks along the middle row: runs of the highlight colour.
int Blocks(const QImage& image, QRgb highlight) {
    int blocks = 0;
    bool inBlock = false;
    for (int x = 0; x < image.width(); ++x) {
        const bool lit = image.pixel(x, image.height() / 2) == highlight;
        // Counts the step from unlit to lit: unlit, lit, lit, unlit, lit gives 2. Blocks that
        // touched would count as one.
        if (lit && !inBlock) ++blocks;
        inBlock = lit;
    }
    return blocks;
}

TEST(StatusBar, ProgressPanelShowsPercentAsBlocks) {
    BarWindow w(true);
    const QWidget* panel = w.bar->ProgressPanel();
    ASSERT_GT(panel->width(), 40);
    // Each row starts from the state the one before left: -1 comes after 100 and still shows 100.
    // A block stands for 5 percent, so 50 gives 10.
    struct Row {
        const char* caption;
        int percent;
        const char* sub;
        int shownPercent;
        const char* text;
        int blocks;
    } rows[] = {
        {"Loading", 0, "first", 0, "", 0},
        {"#", 100, "#", 100, "100", 20},
        {"#", 150, "#", 100, "100", 20},
        {"#", -1, "#", 100, "100", 20},
        {"#", 50, "second", 50, "50", 10},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.percent);
        w.bar->SetStatus(r.caption, r.percent, r.sub);
        EXPECT_EQ(w.bar->Percent(), r.shownPercent);
        EXPECT_EQ(w.bar->PanelText(2), r.text);
        const QImage image = w.Progress();
        EXPECT_EQ(Blocks(image, Highlight(panel)), r.blocks);
        if (r.shownPercent == 0) {
            for (int x = 0; x < image.width(); ++x) EXPECT_EQ(image.pixel(x, image.height() / 2), Face(panel));
        }
    }
    // "#" keeps the texts.
    EXPECT_EQ(w.bar->PanelText(0), "Loading");
    EXPECT_EQ(w.bar->PanelText(1), "second");
    // The first two panels follow the width ratios.
    EXPECT_EQ(w.bar->width(), 400);
    w.bar->SetPanel1WidthRatio(0.5);
    w.bar->SetPanel2WidthRatio(0.25);
    // The third panel starts where the first two end: 400 * 0.5 + 400 * 0.25 = 300.
    EXPECT_EQ(panel->x(), 300);
}

TEST(StatusBar, OutsideThreePanelModeNothingChanges) {
    BarWindow w(false);
    w.bar->SetStatus("Loading", 40, "first");
    w.bar->ShowHint("hint");
    EXPECT_EQ(w.bar->Percent(), 0);
    EXPECT_EQ(w.bar->PanelText(0), "");
    EXPECT_EQ(w.bar->ProgressPanel(), nullptr);
}

} // namespace
