#pragma once
// The cool bar of a main window: the rows of tool bars at the window's top
// edge, as an ordered list of bands. A band holds one control (a tool bar, or
// the tool bar that shows the main menu), starts a new row when its break is
// set, and keeps its width. Layout changes are made on the bands, then
// Relayout puts the window's tool bars in band order.
#include <cstdint>
#include <memory>
#include <vector>

#include "shell/actions/QCoolBarText.h"

class QMainWindow;
class QToolBar;

struct TQCoolBarBand {
    QToolBar* Control = nullptr;
    bool Break = false;
    int32_t Width = 0;
    bool Visible = true;
};

class TQCoolBar {
public:
    explicit TQCoolBar(QMainWindow* window);
    ~TQCoolBar();
    TQCoolBar(const TQCoolBar&) = delete;
    TQCoolBar& operator=(const TQCoolBar&) = delete;

    QMainWindow* Window() const { return window_; }
    int BandCount() const { return static_cast<int>(bands_.size()); }
    TQCoolBarBand* Band(int index) const;
    int IndexOfBand(const TQCoolBarBand* band) const;
    TQCoolBarBand* FindBand(const QToolBar* control) const;

    // Adds a band holding the tool bar (made when none is given), at the end.
    TQCoolBarBand* AddBand(QToolBar* control = nullptr);
    // A new flat tool bar without edge borders in a new band.
    QToolBar* AddToolBar();
    // Removes the band and deletes its tool bar.
    void DeleteBand(TQCoolBarBand* band);
    // Moves the band to the position (clamped to the list).
    void MoveBand(TQCoolBarBand* band, int position);

    // The layout as the registry text's bands, and back.
    std::vector<TQCoolBand> Layout() const;
    void SetLayout(const std::vector<TQCoolBand>& bands);

    // Puts the window's tool bars in band order, with the breaks, widths
    // and visibility of the bands.
    void Relayout();

private:
    QMainWindow* window_;
    std::vector<std::unique_ptr<TQCoolBarBand>> bands_;
};
