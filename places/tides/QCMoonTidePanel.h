#pragma once
// The tide calendar: a horizontally scrolling, owner-painted span of 0.5 to
// 60 days of one year for a tide port. Bands from the top: heading, message,
// moon, time, tide (the rest of the height), hour, day, week, month. Every
// time is shown as New Zealand clock time, marked "(ds)" in daylight time.
// Hovering explains the point under the cursor in the message band, a click
// on a scale band zooms to it, a drag over the moon, time or tide band pans.
#include <functional>
#include <string>

#include "display/view/QPaintPanel.h"
#include "places/tides/QCMoonTideView.h"

class TQCAbsPort;

struct TQCTideBandHeights {
    int Heading = 17, Message = 15, Moon = 27, Time = 20, Hour = 6, Day = 14, Week = 7, Month = 17;
};

enum TQCTideBand { tbNone, tbHeading, tbMessage, tbMoon, tbTime, tbTide, tbHour, tbDay, tbWeek, tbMonth };

class TQCMoonTidePanel : public TScrollingQPaintPanel {
public:
    explicit TQCMoonTidePanel(QWidget* parent = nullptr);
    ~TQCMoonTidePanel() override;

    void SetPort(TQCAbsPort* port);
    TQCAbsPort* Port() const { return Place.Port; }
    void SetView(bool keepYear, bool updateScroll, bool repaint, double span, double start);
    void SelectViewMode(int mode);
    int ViewMode() const { return View.ViewMode(); }
    const TQCMoonTideView& GetView() const { return View; }
    void ShowMessage(const std::string& text);
    const std::string& Message() const { return MessageText; }
    std::string HeadingText() const;

    TColor GetColor(TQCTideColor which) const { return Colors[which]; }
    void SetColor(TQCTideColor which, TColor color);
    std::string ColorsToText() const { return TideColorsToText(Colors); }
    void ColorsFromText(const std::string& text);
    void SetBandHeights(const TQCTideBandHeights& heights);
    const TQCTideBandHeights& BandHeights() const { return Heights; }
    // The band under a pixel row, and the rows of a band (top inclusive, bottom exclusive).
    TQCTideBand BandAt(int y) const;
    void BandRows(TQCTideBand band, int& top, int& bottom) const;
    // The model of the last paint.
    const TQCTideViewModel& Model() const { return Built; }

    std::function<void(TQCMoonTidePanel* sender)> OnPortChanged;

    // The protected mouse notifications, for tests and scripted use.
    void HoverAt(int x, int y) { MouseMove(0, x, y); }
    void PressAt(int x, int y) { MouseDown(platform::mbLeft, 0, x, y); }
    void DragTo(int x, int y) { MouseMove(platform::ssLeft, x, y); }
    void ReleaseAt(int x, int y) { MouseUp(platform::mbLeft, 0, x, y); }

protected:
    void DrawFrame(platform::TBitmap32& canvas, const TRect& rect) override;
    void MouseDown(platform::TMouseButton button, platform::TShiftState shift, int x, int y) override;
    void MouseMove(platform::TShiftState shift, int x, int y) override;
    void MouseUp(platform::TMouseButton button, platform::TShiftState shift, int x, int y) override;
    void HorzScrollChanged() override;

private:
    void Build();
    void PaintBands(platform::TBitmap32& canvas);
    std::string HoverText(TQCTideBand band, int x, int y) const;
    TQCFishingGrade MajorGrade(const TQCMoonViewEvent& e) const;
    double TimeAtPixel(int x) const; // clock time
    int InnerLeft() const { return 1; }
    int InnerWidth() const;

    TQCMoonTideView View;
    TQCTideViewPlace Place;
    TQCTideColors Colors;
    TQCTideBandHeights Heights;
    TQCTideViewModel Built;
    std::string MessageText;
    bool MessageIsHint = false;
    bool Dragging = false;
    int DragX = 0;
    double DragStart = 0;
    bool Scrolling = false;
};

// "Thu 15, 06:05 am" and "06:05 am": the hover texts' times.
std::string TideDayTimeText(double t);
std::string TideTimeText(double t);
