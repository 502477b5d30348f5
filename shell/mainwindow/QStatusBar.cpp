/*
 * Draws a status bar of three panels that share its width: two labels and an owner-drawn progress
 * panel. SetStatus stores the percentage and the texts, and the progress panel reads the
 * percentage from the bar when it paints. A resize or a changed ratio places the panels anew
 * through UpdateWidths. The panels exist in three-panel mode alone, so threePanel_ is tested
 * before they are used.
 */
#include "shell/mainwindow/QStatusBar.h"

#include <QLabel>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

#include "platform/core/CodePage.h"

namespace {

QString Screen(const std::string& text) { return QString::fromStdString(platform::Cp1252ToUtf8(text)); }

// The owner-drawn third panel: the filled part in the highlight colour, the
// rest in the button face, with button-face separators that cut the filled
// part into up to twenty blocks.
class TProgressPanel : public QWidget {
public:
    TProgressPanel(QWidget* parent, const int& percent) : QWidget(parent), percent_(percent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QColor face = palette().color(QPalette::Button);
        const QColor highlight = palette().color(QPalette::Highlight);
        const int l = 0, r = width();
        // Multiplied in 64 bits so that the product cannot overflow; 45 percent of a width of 200
        // ends the filled part at 90.
        const int e = l + static_cast<int>(static_cast<long long>(r - l) * percent_ / 100);
        p.fillRect(QRect(l, 0, e - l, height()), highlight);
        p.fillRect(QRect(e, 0, r - e, height()), face);
        for (int k = 1;; ++k) {
            // Separators stand at twentieths of the whole width, not of the filled part. At width
            // 200 and 45 percent they fall at 10 to 80 and the loop stops at 90, which leaves nine
            // blocks. At k = 20, x reaches the right edge, so the loop ends at 100 percent too.
            const int x = l + static_cast<int>(std::nearbyint(k * (r - l) / 20.0));
            if (x >= e) break;
            p.fillRect(QRect(x, 0, 1, height()), face);
        }
    }

private:
    const int& percent_;
};

} // namespace

TQStatusBar::TQStatusBar(QWidget* owner, bool threePanelMode) : QStatusBar(owner), threePanel_(threePanelMode) {
    if (!threePanel_) return;
    setSizeGripEnabled(false);
    caption_ = new QLabel(this);
    hint_ = new QLabel(this);
    progress_ = new TProgressPanel(this, percent_);
    // The panels are placed by the bar itself, outside its layout: their
    // widths follow the bar's and must never push it wider.
    setMinimumHeight(fontMetrics().height() + 6);
    UpdateWidths();
}

void TQStatusBar::SetStatus(const std::string& caption, int percent, const std::string& subText) {
    if (!threePanel_) return;
    if (percent >= 0 && percent != percent_) {
        percent_ = std::min(percent, 100);
        progressText_ = QString::number(percent_);
        progress_->update();
    }
    if (caption != "#") caption_->setText(Screen(caption));
    if (subText != "#") hint_->setText(Screen(subText));
    repaint();
}

void TQStatusBar::ShowHint(const std::string& hint) {
    if (threePanel_) hint_->setText(Screen(hint));
}

std::string TQStatusBar::PanelText(int index) const {
    if (!threePanel_) return {};
    switch (index) {
    case 0: return platform::Utf8ToCp1252(caption_->text().toStdString());
    case 1: return platform::Utf8ToCp1252(hint_->text().toStdString());
    case 2: return progressText_.toStdString();
    default: return {};
    }
}

void TQStatusBar::SetPanel1WidthRatio(double ratio) {
    if (!threePanel_ || ratio == ratio1_) return;
    ratio1_ = ratio;
    UpdateWidths();
}

void TQStatusBar::SetPanel2WidthRatio(double ratio) {
    if (!threePanel_ || ratio == ratio2_) return;
    ratio2_ = ratio;
    UpdateWidths();
}

void TQStatusBar::resizeEvent(QResizeEvent* event) {
    QStatusBar::resizeEvent(event);
    if (threePanel_) UpdateWidths();
}

void TQStatusBar::UpdateWidths() {
    const int w = width(), h = height();
    const int w1 = static_cast<int>(std::nearbyint(w * ratio1_));
    const int w2 = static_cast<int>(std::nearbyint(w * ratio2_));
    caption_->setGeometry(0, 0, w1, h);
    hint_->setGeometry(w1, 0, w2, h);
    // At width 800 the default ratios give 200, 400 and the remaining 200. Ratios that add up to
    // more than 1 leave the progress panel no width instead of a negative one.
    progress_->setGeometry(w1 + w2, 1, std::max(0, w - w1 - w2), std::max(0, h - 2));
}
