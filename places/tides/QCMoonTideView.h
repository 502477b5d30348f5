#pragma once
// What the tide calendar shows, apart from the drawing: the span of days in
// one calendar year, the view modes and scale clicks, New Zealand clock time
// inside the daylight period, the 19 colours and their text, and the fishing
// grades of the feeding periods. The panel keeps one and paints from it.
#include <array>
#include <string>
#include <vector>

#include "platform/core/Types.h"

class TQCAbsPort;

enum TQCTideColor {
    tcBandHeading, tcBandMessage, tcBandTime, tcBandHour1, tcBandHour2, tcBandDay, tcBandWeek, tcBandMonth,
    tcBandTideDay, tcBandTideNight, tcTide, tcBandTideHeight, tcGoodFishing, tcGreatFishing, tcExcellentFishing,
    tcMoonDark, tcMoonLight, tcBandMoonLight, tcBandMoonDark,
    TideColorCount,
};
using TQCTideColors = std::array<TColor, TideColorCount>;

// The panel's own default colours, as the colour text writes them.
inline constexpr const char* kTideColorsDefaultText =
    "3211264,12632256,12632256,16777215,3211264,12632256,16777215,3211264,16777215,3211264,13525831,12632256,"
    "14275403,7656008,7427835,3211264,10222335,0,8421504";
TQCTideColors DefaultTideColors();
// The colours as decimal integers separated by commas, in TQCTideColor order.
std::string TideColorsToText(const TQCTideColors& colors);
// True and the colours when the text holds exactly 19 integers; false (and
// the colours untouched) for any other text.
bool TideColorsFromText(const std::string& text, TQCTideColors& colors);

enum TQCFishingGrade { fgGood, fgGreat, fgExcellent };
// A major feeding period's grade: "in" when the sunrise or sunset and the
// tide event nearest to its start both lie inside it; percent is the moon's age.
TQCFishingGrade FishingGrade(bool in, int percent);

enum TQCTideScaleBand { tsHour, tsDay, tsWeek, tsMonth };

// The last year whose tides the port's tables hold (a secondary port's
// standard port's), 0 when none.
int LastTideYear(TQCAbsPort* port);

class TQCMoonTideView {
public:
    static constexpr double kMaxSpan = 60;

    double ViewStart = 0;
    double ViewSpan = 0;
    bool HasYear = false;
    double YearFirst = 0; // 1 January of the shown year
    double NextYearFirst = 0;
    // The shown year's daylight period (New Zealand standard time) and its bias in days (-1/24), 0 for none.
    double Bias = 0, DaylightStart = 0, DaylightEnd = 0;

    // Start clamped to 1900..3000; KeepYear holds the shown year (a start
    // before it moves to its first day, a view past its end is pulled back);
    // otherwise Start's year becomes the shown year. Span at most 60 days.
    // Returns true when the shown year changed.
    bool SetView(bool keepYear, double span, double start);
    // 0 monthly (span >= 10), 1 weekly (>= 5), 2 daily (>= 1), 3 hourly.
    int ViewMode() const;
    // The mode's span around the same centre, in the shown year.
    void SelectViewMode(int mode);
    // The view a click on a scale band at a moment selects.
    static void ScaleClickView(TQCTideScaleBand band, double at, double& start, double& span);

    int ScrollRange() const { return HasYear ? static_cast<int>(NextYearFirst - YearFirst) : 0; }
    int ScrollPage() const;
    int ScrollPosition() const;

    // The daylight period holds a standard-time moment.
    bool InDaylight(double t) const;
    // Standard time to New Zealand clock time: one hour later in the daylight period.
    double ToScreenTime(double t) const;
    // Clock time back to standard time; daylight tells whether the moment
    // lay in the daylight period (its time then carries the "(ds)" mark).
    double FromScreenTime(double shown, bool& daylight) const;

    // The year menu: from FirstYear to the latest of LastYear, the current
    // year and the last year the port's tables hold.
    int FirstYear = 2001;
    int LastYear = 2006;
    int MenuLastYear(double today, TQCAbsPort* port) const;
};

// What a paint of the calendar draws, built from the view (nothing when the
// span is not within 0 < span <= 60). Moments are standard time; pixels are
// placed on New Zealand clock time (one hour later in the daylight period),
// so that the day and hour scales are the clock's.
struct TQCTideViewMonth {
    double First;
    int X0, X1;
};
struct TQCTideViewDay {
    double Date;
    int DayOfWeek; // 0 Sunday
    int X[5]; // 00, 06, 12, 18 and 24 hours
    int SunKind; // 0 rise and set, 1 up all day, 2 down all day
    double Sunrise, Sunset; // 0 when none
    int SunriseX, SunsetX; // -1 when none
    int MoonPercent;
};
struct TQCTideViewEvent {
    double Time, Height;
    bool HasHeight, High;
    int X;
};
struct TQCMoonViewEvent {
    double Time;
    bool Rise;
    int X, Percent;
    int MinorLeft, MinorRight; // 30 minutes before to 60 minutes after
    bool HasMajor;
    double MajorStart, MajorEnd;
    int MajorLeft, MajorRight;
};
struct TQCTideViewModel {
    double PixelsPerDay = 0;
    std::vector<TQCTideViewMonth> Months;
    std::vector<int> Sundays; // pixels
    std::vector<TQCTideViewDay> Days;
    std::vector<TQCTideViewEvent> Tides;
    std::vector<TQCMoonViewEvent> Moons;
    std::vector<TPoint> Curve; // closed along the tide band's bottom; empty without a height range
};
struct TQCTideViewPlace {
    TQCAbsPort* Port = nullptr;
    double Latitude = 0, Longitude = 0;
    bool HasRange = false;
    double Low = 0, High = 0;
    double ZoneHours = 12;
};
// left..left + width are the bands' pixels; tideTop..tideBottom the tide band.
void BuildTideView(const TQCMoonTideView& view, const TQCTideViewPlace& place, int left, int width, int tideTop,
                   int tideBottom, TQCTideViewModel& model);
