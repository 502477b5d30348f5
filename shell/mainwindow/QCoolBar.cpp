/*
 * Keeps an ordered list of bands, each tying a Qt tool bar to a row break, a visibility and a
 * width, and lays the bars out in the window's top area in that order. The list owns the bands but
 * holds the bars as plain pointers. Layout and SetLayout match bands by position alone. MoveBand
 * changes only the list, so Relayout must follow before the new order shows; SetLayout calls it
 * itself.
 */
#include "shell/mainwindow/QCoolBar.h"

#include <QMainWindow>
#include <QToolBar>

#include <algorithm>

TQCoolBar::TQCoolBar(QMainWindow* window) : window_(window) {}

TQCoolBar::~TQCoolBar() = default;

TQCoolBarBand* TQCoolBar::Band(int index) const {
    return index >= 0 && index < BandCount() ? bands_[static_cast<size_t>(index)].get() : nullptr;
}

int TQCoolBar::IndexOfBand(const TQCoolBarBand* band) const {
    for (int i = 0; i < BandCount(); ++i)
        if (bands_[static_cast<size_t>(i)].get() == band) return i;
    return -1;
}

TQCoolBarBand* TQCoolBar::FindBand(const QToolBar* control) const {
    for (const auto& band : bands_)
        if (band->Control == control) return band.get();
    return nullptr;
}

TQCoolBarBand* TQCoolBar::AddBand(QToolBar* control) {
    if (!control) control = new QToolBar(window_);
    auto band = std::make_unique<TQCoolBarBand>();
    band->Control = control;
    // A bar's row follows the one before it unless told otherwise.
    band->Break = bands_.empty();
    bands_.push_back(std::move(band));
    if (window_) window_->addToolBar(Qt::TopToolBarArea, control);
    control->setVisible(true);
    // Each band has its own heap allocation, so this pointer stays good when the list grows or is
    // reordered, until the band is deleted.
    return bands_.back().get();
}

QToolBar* TQCoolBar::AddToolBar() {
    auto* bar = new QToolBar(window_);
    bar->setMovable(false);
    bar->setContentsMargins(0, 0, 0, 0);
    AddBand(bar);
    return bar;
}

void TQCoolBar::DeleteBand(TQCoolBarBand* band) {
    const int index = IndexOfBand(band);
    if (index < 0) return;
    // Taken before the erase, which destroys the band and leaves the argument dangling.
    QToolBar* bar = band->Control;
    bands_.erase(bands_.begin() + index);
    if (bar) {
        if (window_) window_->removeToolBar(bar);
        delete bar;
    }
}

void TQCoolBar::MoveBand(TQCoolBarBand* band, int position) {
    const int index = IndexOfBand(band);
    if (index < 0) return;
    // A band was found, so there is at least one and the upper bound can't fall below 0.
    position = std::clamp(position, 0, BandCount() - 1);
    if (position == index) return;
    std::unique_ptr<TQCoolBarBand> moved = std::move(bands_[static_cast<size_t>(index)]);
    bands_.erase(bands_.begin() + index);
    // The position counts in the list without the moved band, so it is also the final index:
    // moving A to 2 in A B C D gives B C A D.
    bands_.insert(bands_.begin() + position, std::move(moved));
}

std::vector<TQCoolBand> TQCoolBar::Layout() const {
    std::vector<TQCoolBand> layout;
    layout.reserve(bands_.size());
    for (const auto& band : bands_)
        layout.push_back({band->Break, band->Control ? !band->Control->isHidden() : band->Visible, band->Width});
    return layout;
}

void TQCoolBar::SetLayout(const std::vector<TQCoolBand>& layout) {
    // Stops at the shorter of the two lists; bands past the end of the layout keep their settings.
    for (size_t i = 0; i < bands_.size() && i < layout.size(); ++i) {
        TQCoolBarBand& band = *bands_[i];
        band.Break = layout[i].Break;
        band.Visible = layout[i].Visible;
        band.Width = layout[i].Width;
        // Must reach the bar before Relayout, which reads Visible back from the bar and would
        // otherwise undo the new value.
        if (band.Control) band.Control->setVisible(band.Visible);
    }
    Relayout();
}

void TQCoolBar::Relayout() {
    if (!window_) return;
    // Taking a bar out of the window hides it: keep what the user sees.
    for (const auto& band : bands_) {
        if (!band->Control) continue;
        band->Visible = !band->Control->isHidden();
        window_->removeToolBar(band->Control);
    }
    bool first = true;
    for (const auto& band : bands_) {
        QToolBar* bar = band->Control;
        if (!bar) continue;
        // A break before the first bar is skipped, as there is no row above it to end.
        if (!first && band->Break) window_->addToolBarBreak(Qt::TopToolBarArea);
        window_->addToolBar(Qt::TopToolBarArea, bar);
        if (band->Width > 0) bar->resize(band->Width, bar->height());
        // Adding a bar back doesn't show it again, so the visibility saved before its removal is
        // put back here.
        bar->setVisible(band->Visible);
        first = false;
    }
}
