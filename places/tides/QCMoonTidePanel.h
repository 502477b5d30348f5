#pragma once
// The tide calendar: a horizontally scrolling, owner-painted span of 0.5 to
// 60 days of one year for a tide port. Bands from the top: heading, message,
// moon, time, tide (the rest of the height), hour, day, week, month. Every
// time is shown as New Zealand clock time, marked "(ds)" in daylight time.
// Hovering explains the point under the cursor in the message band, a click
// on a scale band zooms to it, a drag over the moon, time or tide band pans.
#include <functional>
#include <memory>
#include <string>

#include "display/view/QPaintPanel.h"
#include "places/tides/QCMoonTideView.h"

class TQCAbsPort;
class TQDialogService;
struct TQColorDialogState;
namespace platform {
class TCanvas;
class TPopupMenu;
class TMenuItem;
} // namespace platform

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

    // The strip of moon pictures, square frames side by side from new moon
    // on (not owned; none draws the phases).
    void SetMoonStrip(const platform::TBitmap32* strip);
    const platform::TBitmap32* GetMoonStrip() const { return MoonStrip; }
    // The right-button menu, built once; the year menu, rebuilt each time
    // the year button opens it.
    void BuildPopupMenu();
    platform::TPopupMenu* PopupMenu() const { return Popup.get(); }
    void BuildYearMenu();
    platform::TPopupMenu* YearMenu() const { return Years.get(); }
    TQCMoonTideView& EditView() { return View; }
    // The panel as the screen shows it, without the year button, onto the clipboard.
    void CopyToClipboard();
    // Paints the bands into a bitmap of the panel's client size (the year
    // button left out when forCopy).
    void PaintPicture(platform::TBitmap32& bitmap, bool forCopy);
    // The year button's pixels at the right end of the heading band.
    TRect YearButtonRect() const;
    // The dialogs and colour state the menus use; the application's when unset.
    TQDialogService* Dialogs = nullptr;
    TQColorDialogState* ColorState = nullptr;

    // The protected mouse notifications, for tests and scripted use.
    void HoverAt(int x, int y) { MouseMove(0, x, y); }
    void PressAt(int x, int y) { MouseDown(platform::mbLeft, 0, x, y); }
    void DragTo(int x, int y) { MouseMove(platform::ssLeft, x, y); }
    void ReleaseAt(int x, int y) { MouseUp(platform::mbLeft, 0, x, y); }
    void RightClickAt(int x, int y) { MouseDown(platform::mbRight, 0, x, y); }

protected:
    void DrawFrame(platform::TBitmap32& canvas, const TRect& rect) override;
    void MouseDown(platform::TMouseButton button, platform::TShiftState shift, int x, int y) override;
    void MouseMove(platform::TShiftState shift, int x, int y) override;
    void MouseUp(platform::TMouseButton button, platform::TShiftState shift, int x, int y) override;
    void HorzScrollChanged() override;

private:
    void Build();
    void PaintBands(platform::TBitmap32& canvas, bool forCopy);
    void PickColor(TQCTideColor which);
    void ChooseYear(int year);
    TQDialogService* DialogService() const;
    void PopupAt(platform::TPopupMenu& menu, int x, int y);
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
    const platform::TBitmap32* MoonStrip = nullptr;
    std::unique_ptr<platform::TPopupMenu> Popup, Years;
    std::unique_ptr<TQColorDialogState> OwnColorState;
};

// The moon at a phase percent (0 new, 50 full): a disc of the dark colour
// with its lit part, as seen from New Zealand (waxing lit on the left).
void DrawMoonPhase(platform::TCanvas& canvas, int cx, int cy, int radius, int percent, TColor dark, TColor light);

// "Thu 15, 06:05 am" and "06:05 am": the hover texts' times.
std::string TideDayTimeText(double t);
std::string TideTimeText(double t);
