/*
 * Works out sun and moon times, the moon's age and the daylight period, and reads tide events from
 * a port's packed table. RiseSet samples SinAltitude through the day, which takes its coordinates
 * from SunPosition or MoonPosition, and QuadraticInterpolation finds the crossings. A standard
 * port looks up the year's record and decodes the day's slot; a secondary port asks its standard
 * port for the day and its neighbours, then shifts and scales the events. The table is replaced
 * through SetTideData, which notifies, and its readers rely on TideBlockYearCount to stay within
 * it.
 */
#include "places/tides/QCMoonTides.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "foundation/base/QCaptions.h"
#include "foundation/objects/QPack.h"
#include "platform/core/TimeZone.h"
#include "platform/gui/Clock.h"

namespace {

constexpr double kPi2 = 6.283185307179586;
constexpr double kArc = 206264.8062; // arc seconds per radian
constexpr double kCosEps = 0.91748;
constexpr double kSinEps = 0.39778;

// Pascal's Frac: the part after the point, with the sign of x.
double Frac(double x) { return x - std::trunc(x); }

// Right ascension and declination of a unit vector in ecliptic coordinates.
void EclipticToEquator(double x, double v, double w, double& ra, double& dec)
{
    const double y = kCosEps * v - kSinEps * w;
    const double z = kSinEps * v + kCosEps * w;
    const double rho = std::sqrt(std::max(0.0, 1.0 - z * z));
    dec = (360.0 / kPi2) * std::atan2(z, rho);
    // atan2(y, x + rho) is half the angle, hence 48 hours to the circle and not 24: x = 0, y = 1
    // gives pi / 4, which is 6 hours.
    ra = (48.0 / kPi2) * std::atan2(y, x + rho);
    if (ra < 0) ra += 24.0;
}

bool IsRealDay(int year, int month, int day)
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day >= 1 && day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// Each month takes 31 slots of 8 bytes whatever its length. Days count from 1, so 1 January is at
// byte 8, after the start of the record that holds the year, and 1 February at 256.
size_t SlotOffset(int month, int day) { return 248u * static_cast<size_t>(month - 1) + 8u * static_cast<size_t>(day); }

} // namespace

double DecodeTideTime(uint8_t t)
{
    if (t > 240) return -1;
    // The end of the day becomes 23:59, so the event keeps its date when the day is added.
    if (t == 240) return 1439.0 / 1440.0;
    // The tens are whole hours and the units six-minute steps: 137 is 13 hours and 7 * 6 = 42
    // minutes.
    return (t / 10) / 24.0 + (t % 10) * 6.0 / 1440.0;
}

// Byte 127 is zero and a step is a tenth, so 150 gives 2.3. The -1 for 255 is also the value of
// byte 117, so test HasHeight and not the number.
double DecodeTideHeight(uint8_t h) { return h == 255 ? -1.0 : (h - 127) / 10.0; }

void DecodeTideSlot(const uint8_t* slot, TQCTideDay& day)
{
    // Slot order: low 1, low 2, high 1, high 2.
    static const int kEventOfPair[4] = {TQCTideDay::teLow1, TQCTideDay::teLow2, TQCTideDay::teHigh1,
                                        TQCTideDay::teHigh2};
    for (int k = 0; k < 4; ++k) {
        TQCTideEvent& e = day.Events[kEventOfPair[k]];
        const uint8_t t = slot[2 * k], h = slot[2 * k + 1];
        e.Time = DecodeTideTime(t);
        e.Height = DecodeTideHeight(h);
        e.HasEvent = t <= 240;
        e.HasHeight = e.HasEvent && h != 255;
    }
}

void DecodeTideDay(TQCTideDay& day, const uint8_t* slot)
{
    DecodeTideSlot(slot, day);
    // The floor drops a time of day in Date, which would otherwise be added to the event times.
    const double date = std::floor(day.Date);
    for (TQCTideEvent& e : day.Events)
        if (e.HasEvent) e.Time += date;
}

double MoonAge(double offset, double date)
{
    static const double kNewMoon = EncodeDate(1998, 11, 19) + 21.6 / 24.0;
    // Signed, so that moments before the reference new moon still run forwards.
    const double months = (date + offset - kNewMoon) * 86400000.0 / 2551442861.088;
    // floor and not trunc, so a date before the reference also gives an age from 0 to 1: -0.25
    // months becomes 0.75.
    const double age = months - std::floor(months);
    return age >= 1.0 ? 0.0 : age;
}

std::string MoonPhaseName(double percent)
{
    static const char* const kNames[] = {"New", "Waxing Crescent", "First Quarter", "Waxing Gibbous",
                                         "Full", "Waning Gibbous", "Third Quarter", "Waning Crescent"};
    // The cycle wraps, so both ends are New. The negated comparison sends NaN here too, ahead of
    // the cast to int, which is undefined for it.
    if (!(percent >= 7) || percent > 93) return kNames[0];
    return kNames[std::clamp(1 + static_cast<int>((percent - 6) / 14.5), 1, 7)];
}

double ModifiedJulianDate(double dateTime)
{
    int y, m, d;
    DecodeDate(dateTime, y, m, d);
    const bool julian = y < 1582 || (y == 1582 && (m < 10 || (m == 10 && d <= 4)));
    // Counting January and February as months 13 and 14 puts the leap day at the end of the
    // counted year. The calendar test above needs the date as it was, so it comes first.
    if (m <= 2) {
        m += 12;
        y -= 1;
    }
    const auto div = [](int a, int b) { return a / b; }; // Pascal's div truncates
    const int b = julian ? div(y, 4) - 2 : div(y, 400) - div(y, 100) + div(y, 4);
    // 1 January 2000 is month 13 of 1999 here: 729635 - 679004 + 484 + 428 + 1 = 51544.
    return 365.0 * y - 679004.0 + b + static_cast<int>(30.6001 * (m + 1)) + d + (dateTime - std::floor(dateTime));
}

void SunPosition(double t, double& ra, double& dec)
{
    // t is in centuries of 36525 days, as SinAltitude passes it. Frac keeps the angle within one
    // turn; it may be negative, which sine and cosine accept.
    const double m = kPi2 * Frac(0.993133 + 99.997361 * t);
    const double dl = 6893.0 * std::sin(m) + 72.0 * std::sin(2 * m);
    const double l = kPi2 * Frac(0.7859453 + m / kPi2 + (6191.2 * t + dl) / 1296.0e3);
    EclipticToEquator(std::cos(l), std::sin(l), 0.0, ra, dec);
}

void MoonPosition(double t, double& ra, double& dec)
{
    // Kept in revolutions, unlike the angles below in radians, because dl is added to it as a
    // fraction of a turn.
    const double l0 = Frac(0.606433 + 1336.855225 * t); // mean longitude (revolutions)
    const double l = kPi2 * Frac(0.374897 + 1325.552410 * t); // mean anomaly of the Moon
    const double ls = kPi2 * Frac(0.993133 + 99.997361 * t); // mean anomaly of the Sun
    const double d = kPi2 * Frac(0.827361 + 1236.853086 * t); // elongation
    const double f = kPi2 * Frac(0.259086 + 1342.227825 * t); // distance from the node
    const double dl = 22640 * std::sin(l) - 4586 * std::sin(l - 2 * d) + 2370 * std::sin(2 * d) +
                      769 * std::sin(2 * l) - 668 * std::sin(ls) - 412 * std::sin(2 * f) -
                      212 * std::sin(2 * l - 2 * d) - 206 * std::sin(l + ls - 2 * d) + 192 * std::sin(l + 2 * d) -
                      165 * std::sin(ls - 2 * d) - 125 * std::sin(d) - 110 * std::sin(l + ls) +
                      148 * std::sin(l - ls) - 55 * std::sin(2 * f - 2 * d);
    const double s = f + (dl + 412 * std::sin(2 * f) + 541 * std::sin(ls)) / kArc;
    const double h = f - 2 * d;
    const double n = -526 * std::sin(h) + 44 * std::sin(l + h) - 31 * std::sin(-l + h) - 23 * std::sin(ls + h) +
                     11 * std::sin(-ls + h) - 25 * std::sin(-2 * l + f) + 21 * std::sin(-l + f);
    const double lMoon = kPi2 * Frac(l0 + dl / 1296.0e3);
    const double bMoon = (18520.0 * std::sin(s) + n) / kArc;
    const double cb = std::cos(bMoon);
    EclipticToEquator(cb * std::cos(lMoon), cb * std::sin(lMoon), std::sin(bMoon), ra, dec);
}

double LocalMeanSiderealTime(double mjd, double lambda)
{
    const double mjd0 = std::trunc(mjd);
    const double ut = (mjd - mjd0) * 24.0;
    const double t0 = (mjd0 - 51544.5) / 36525.0;
    const double gmst = 6.697374558 + 1.0027379093 * ut + (8640184.812866 + (0.093104 - 6.2e-6 * t0) * t0) * t0 / 3600.0;
    // lambda counts westward in degrees, so 15 of them take off an hour. The result may be
    // negative, which makes no difference to the cosine in SinAltitude.
    return 24.0 * Frac((gmst - lambda / 15.0) / 24.0);
}

double SinAltitude(int object, double sinPhi, double cosPhi, double lambda, double hour, double mjd0)
{
    const double mjd = mjd0 + hour / 24.0;
    const double t = (mjd - 51544.5) / 36525.0;
    double ra, dec;
    if (object == 1) MoonPosition(t, ra, dec);
    else SunPosition(t, ra, dec);
    const double rad = kPi2 / 360.0;
    const double tau = 15.0 * (LocalMeanSiderealTime(mjd, lambda) - ra);
    return std::sin(dec * rad) * sinPhi + std::cos(dec * rad) * cosPhi * std::cos(tau * rad);
}

// Lays a parabola through the values at -1, 0 and 1 and returns how many of its zeros lie in that
// range. When there is one, it is in root1.
int QuadraticInterpolation(double yMinus, double y0, double yPlus, double& xe, double& ye, double& root1,
                           double& root2)
{
    const double a = 0.5 * (yPlus + yMinus) - y0;
    const double b = 0.5 * (yPlus - yMinus);
    const double c = y0;
    root1 = root2 = 0;
    if (a == 0) { // a straight line: one crossing at most, no extremum inside
        xe = 0;
        ye = c;
        if (b == 0) return 0;
        root1 = -c / b;
        return std::fabs(root1) <= 1.0 ? 1 : 0;
    }
    xe = -b / (2.0 * a);
    ye = (a * xe + b) * xe + c;
    const double dis = b * b - 4.0 * a * c;
    if (dis <= 0) return 0;
    const double dx = 0.5 * std::sqrt(dis) / std::fabs(a);
    root1 = xe - dx;
    root2 = xe + dx;
    int count = 0;
    if (std::fabs(root1) <= 1.0) ++count;
    if (std::fabs(root2) <= 1.0) ++count;
    // Moves a lone inner root into root1: the values 1, 1, -1 give roots -1.618 and 0.618, and the
    // caller reads 0.618.
    if (root1 < -1.0) root1 = root2;
    return count;
}

namespace {

// Looks through the local day for moments when the altitude crosses sinH0. kind is 0 when a rise
// or a set was found, 1 when the body stays above and 2 when it stays below.
void RiseSet(int object, double sinH0, double latitude, double longitude, double zoneHours, double localDate,
             double& rise, double& set, int& kind)
{
    const double rad = kPi2 / 360.0;
    const double day = std::trunc(localDate);
    // Local midnight as universal time; the hours below count from here.
    const double mjd0 = ModifiedJulianDate(day - zoneHours / 24.0);
    const double sinPhi = std::sin(latitude * rad), cosPhi = std::cos(latitude * rad);
    const double lambda = -longitude;
    const auto y = [&](double h) { return SinAltitude(object, sinPhi, cosPhi, lambda, h, mjd0) - sinH0; };
    bool haveRise = false, haveSet = false;
    double riseHours = 0, setHours = 0;
    const double y00 = y(0);
    double yMinus = y00;
    // Each step covers h - 1 to h + 1 and hands its last value to the next step as the first one,
    // so the steps join without a gap.
    for (int h = 1; h <= 23 && !(haveRise && haveSet); h += 2) {
        const double y0 = y(h), yPlus = y(h + 1);
        double xe, ye, r1, r2;
        const int roots = QuadraticInterpolation(yMinus, y0, yPlus, xe, ye, r1, r2);
        if (roots == 1) {
            if (yMinus < 0) {
                riseHours = h + r1;
                haveRise = true;
            } else {
                setHours = h + r1;
                haveSet = true;
            }
        } else if (roots == 2) {
            // With both crossings in one step, a low extremum means the body dipped under: it set
            // at r1 and rose at r2. A high extremum is the reverse.
            riseHours = h + (ye < 0 ? r2 : r1);
            setHours = h + (ye < 0 ? r1 : r2);
            haveRise = haveSet = true;
        }
        yMinus = yPlus;
    }
    if (!haveRise && !haveSet) {
        kind = y00 > 0 ? 1 : 2;
        rise = set = day;
        return;
    }
    kind = 0;
    // Thirty seconds on, so that a time shown in minutes rounds.
    const auto at = [day](double hours) { return day + Frac((hours + 1.0 / 120.0) / 24.0); };
    // While kind is 0, a time of 0 stands for no such event on this day, so callers have to test
    // for it.
    rise = haveRise ? at(riseHours) : 0;
    set = haveSet ? at(setHours) : 0;
}

} // namespace

void SunRiseSet(double latitude, double longitude, double zoneHours, double localDate, double& rise, double& set,
                int& kind)
{
    // The sine of about -0.833 degrees, so the sun counts as up while its centre is still a little
    // below the horizon.
    RiseSet(0, -0.0145438976515826, latitude, longitude, zoneHours, localDate, rise, set, kind);
}

void MoonRiseSet(double latitude, double longitude, double zoneHours, double localDate, double& rise, double& set,
                 int& kind)
{
    // The sine of about +0.133 degrees: the moon's centre has to stand a little above the horizon.
    RiseSet(1, 0.0023271035689503, latitude, longitude, zoneHours, localDate, rise, set, kind);
}

double TransitionDate(int year, const platform::TSystemTime& rule)
{
    if (rule.Month < 1 || rule.Month > 12) return -1;
    const double time = (rule.Hour * 3600.0 + rule.Minute * 60.0 + rule.Second + rule.Milliseconds / 1000.0) / 86400.0;
    // A rule with a year is a fixed date; with year 0, Day is the week of the month and 5 means
    // the last.
    if (rule.Year != 0) return EncodeDate(rule.Year, rule.Month, std::max(rule.Day, 1)) + time;
    const double first = EncodeDate(year, rule.Month, 1);
    const int weekdayOfFirst = static_cast<int>((static_cast<int64_t>(first) % 7 + 13) % 7); // day 0 was a Saturday
    // 1 September 2025 is a Monday, so a Sunday in week 5 gives 7 + 28 = 35; the loop below takes
    // off 7 and leaves the 28th.
    double day = first + ((rule.DayOfWeek - weekdayOfFirst) % 7 + 7) % 7 + 7.0 * (std::max(rule.Day, 1) - 1);
    const double nextMonth = rule.Month == 12 ? EncodeDate(year + 1, 1, 1) : EncodeDate(year, rule.Month + 1, 1);
    while (day >= nextMonth) day -= 7;
    return day + time;
}

void GetDaylightSaving(int year, double& bias, double& start, double& end)
{
    // A failed lookup leaves the zeros, which TQCMoonTideView::InDaylight reads as no daylight
    // time.
    bias = start = end = 0;
    platform::TTimeZoneInformation info;
    if (!platform::GetNewZealandTimeZoneInformation(year, info)) return;
    bias = info.DaylightBias / 60.0 / 24.0;
    if (bias != 0) {
        start = TransitionDate(year, info.DaylightDate);
        end = TransitionDate(year, info.StandardDate);
    }
}

TQCAbsPort* FindNearestPort(TQCItem* root, const TPoint& point)
{
    TQCAbsPort* best = nullptr;
    double bestDistance = 0;
    // A std::function because the lambda calls itself. Ports are searched for children as well, so
    // a port below another port is found too.
    const std::function<void(TQCItem*)> visit = [&](TQCItem* item) {
        if (auto* port = dynamic_cast<TQCAbsPort*>(item)) {
            const double dx = std::round(port->GetValue(TQCAbsPort::piEasting) * 10) - point.X;
            const double dy = std::round(port->GetValue(TQCAbsPort::piNorthing) * 10) - point.Y;
            const double distance = dx * dx + dy * dy;
            if (!best || distance < bestDistance) {
                best = port;
                bestDistance = distance;
            }
        }
        if (auto* container = dynamic_cast<TQC*>(item))
            for (int i = 0; i < container->GetChildCount(); ++i) visit(container->GetChild(i));
    };
    if (root) visit(root);
    return best;
}

// Requires size to match the count exactly, so a truncated or padded block counts as 0 years.
// Loops bounded by this count therefore stay inside the data.
int32_t TideBlockYearCount(const uint8_t* block, size_t size)
{
    if (!block || size <= static_cast<size_t>(kTideBlockHeaderSize))
        return 0;
    const int32_t years = block[4] | (block[5] << 8);
    return size == static_cast<size_t>(kTideBlockHeaderSize) + static_cast<size_t>(years) * kTideYearRecordSize
               ? years
               : 0;
}

QC_DEFINE_CLASS(TQCPortsRoot, {
    .Name = "TQCPortsRoot",
    .Parent = &TQCRoot::StaticClass,
    .Code = 110,
    .Caption = "Port Data",
    .ChildClasses = std::vector<TQCClassRef>{&TQCStandardPort::StaticClass},
})

QC_DEFINE_CLASS(TQCAbsPort, {
    .Name = "TQCAbsPort",
    .Parent = &TQC::StaticClass,
    .PersistentIDs = false,
    .Properties =
        {
            {"MHW", "Mean High Water", ptNumber, pstDouble},
            {"MHWN", "Mean High Water Neap", ptNumber, pstDouble},
            {"MHWS", "Mean High Water Spring", ptNumber, pstDouble},
            {"MLW", "Mean Low Water", ptNumber, pstDouble},
            {"MLWN", "Mean Low Water Neap", ptNumber, pstDouble},
            {"MLWS", "Mean Low Water Spring", ptNumber, pstDouble},
            {"MSL", "Mean Spring Level", ptNumber, pstDouble},
            {"LON", "Latitude", ptNumber, pstDouble},
            {"LAT", "Longitude", ptNumber, pstDouble},
            {"NOR", "Easting", ptNumber, pstDouble},
            {"EAS", "Northing", ptNumber, pstDouble},
        },
    .ChildClasses = std::vector<TQCClassRef>{},
})

double TQCAbsPort::GetValue(int index) const
{
    return index >= piMHW && index < PropertyCountOfAbsPort ? Values[index - piMHW] : 0.0;
}

void TQCAbsPort::SetValue(int index, double value)
{
    if (index >= piMHW && index < PropertyCountOfAbsPort)
        Values[index - piMHW] = value;
}

long double TQCAbsPort::GetPropertyNumber(int index)
{
    if (index >= piMHW && index < PropertyCountOfAbsPort)
        return Values[index - piMHW];
    return TQC::GetPropertyNumber(index);
}

void TQCAbsPort::SetPropertyNumber(int index, long double value)
{
    if (index >= piMHW && index < PropertyCountOfAbsPort)
        return SetValue(index, static_cast<double>(value));
    TQC::SetPropertyNumber(index, value);
}

QC_DEFINE_CLASS(TQCStandardPort, {
    .Name = "TQCStandardPort",
    .Parent = &TQCAbsPort::StaticClass,
    .Code = 112,
    .Caption = "Standard Port",
    .Properties = {{"YTI", "Years Tide Data", ptBinary, 41}},
    .ChildClasses = std::vector<TQCClassRef>{&TQCSecondaryPort::StaticClass},
})

bool TQCStandardPort::GetDay(TQCTideDay& day)
{
    int y, m, d, index;
    DecodeDate(day.Date, y, m, d);
    if (!FindYear(y, index)) return false;
    DecodeTideDay(day, TideData.data() + kTideBlockHeaderSize + static_cast<size_t>(index - 1) * kTideYearRecordSize +
                           SlotOffset(m, d));
    return true;
}

bool TQCStandardPort::GetHeightRange(double& low, double& high)
{
    if (YearCount() == 0) return false;
    // The range comes from the first stored record, even when the table holds more years.
    const uint8_t* record = TideData.data() + kTideBlockHeaderSize;
    const int year = static_cast<int16_t>(record[0] | (record[1] << 8));
    // Start values beyond what a height byte can give (-12.7 to 12.7), so the first height
    // replaces both. With none found, high stays below low and the result is false.
    low = 100;
    high = -100;
    // Only the days the months have: the slots of the others are not used.
    for (int m = 1; m <= 12; ++m)
        for (int d = 1; d <= 31; ++d) {
            if (!IsRealDay(year, m, d)) continue;
            TQCTideDay day;
            DecodeTideSlot(record + SlotOffset(m, d), day);
            for (const TQCTideEvent& e : day.Events)
                if (e.HasEvent && e.HasHeight) {
                    low = std::min(low, e.Height);
                    high = std::max(high, e.Height);
                }
        }
    return high > low;
}

int TQCStandardPort::DeleteYear(int year)
{
    const int32_t years = YearCount();
    std::vector<uint8_t> kept(TideData.begin(), TideData.begin() + (years > 0 ? kTideBlockHeaderSize : 0));
    int removed = 0;
    for (int32_t i = 0; i < years; ++i) {
        const uint8_t* record = TideData.data() + kTideBlockHeaderSize + static_cast<size_t>(i) * kTideYearRecordSize;
        if (static_cast<int16_t>(record[0] | (record[1] << 8)) == year) ++removed;
        else kept.insert(kept.end(), record, record + kTideYearRecordSize);
    }
    if (removed == 0) return 0;
    const int32_t left = years - removed;
    if (left == 0) {
        SetTideData(0, nullptr);
    } else {
        // The count must match the new size, or TideBlockYearCount would read the block as 0
        // years.
        kept[4] = static_cast<uint8_t>(left & 0xFF);
        kept[5] = static_cast<uint8_t>(left >> 8);
        SetTideData(static_cast<int32_t>(kept.size()), kept.data());
    }
    return removed;
}

// Takes an hour, 10 steps of six minutes, off the year's events that fall outside first to second.
// Each call takes it off again, so run it once on a record. The work is done on a copy, which
// SetTideData puts in place at the end.
bool TQCStandardPort::ApplyDaylightSaving(int year, double first, double second)
{
    int index;
    if (!FindYear(year, index)) return false;
    std::vector<uint8_t> data = TideData;
    uint8_t* record = data.data() + kTideBlockHeaderSize + static_cast<size_t>(index - 1) * kTideYearRecordSize;
    int previousIndex = 0;
    // Points into the copy, so that its slot for 31 December can take over an early event of 1
    // January; null when that year is not stored.
    uint8_t* previousYear = FindYear(year - 1, previousIndex)
                                ? data.data() + kTideBlockHeaderSize +
                                      static_cast<size_t>(previousIndex - 1) * kTideYearRecordSize
                                : nullptr;
    uint8_t* previousSlot = previousYear ? previousYear + SlotOffset(12, 31) : nullptr;
    for (int m = 1; m <= 12; ++m)
        for (int d = 1; d <= 31; ++d) {
            if (!IsRealDay(year, m, d)) continue;
            uint8_t* slot = record + SlotOffset(m, d);
            const double date = EncodeDate(year, m, d);
            int shifted[4];
            for (int k = 0; k < 4; ++k) {
                shifted[k] = slot[2 * k];
                if (slot[2 * k] > 240) continue;
                const double moment = date + slot[2 * k] / 240.0;
                if (moment < first || moment > second) shifted[k] -= 10;
            }
            // Pairs: low 1 and low 2 at bytes 0 and 2, high 1 and high 2 at 4 and 6.
            for (int pair = 0; pair < 2; ++pair) {
                const int one = 2 * pair, two = 2 * pair + 1;
                // The hour took the first event into the day before: 00:36 is 6, becomes -4 and is
                // stored there as 236, which is 23:36. The day's second event then moves up and
                // its old place is marked empty.
                if (shifted[one] < 0) {
                    if (previousSlot) {
                        previousSlot[2 * two] = static_cast<uint8_t>(shifted[one] + 240);
                        previousSlot[2 * two + 1] = slot[2 * one + 1];
                    }
                    slot[2 * one] = static_cast<uint8_t>(std::max(shifted[two], 0));
                    slot[2 * one + 1] = slot[2 * two + 1];
                    slot[2 * two] = 255;
                    slot[2 * two + 1] = 0;
                } else {
                    slot[2 * one] = static_cast<uint8_t>(shifted[one]);
                    // A second event less than an hour past midnight is held at 00:00, since a
                    // negative number would wrap round in the byte.
                    slot[2 * two] = static_cast<uint8_t>(std::max(shifted[two], 0));
                }
            }
            // Days have to run in order: the next day's early event lands in this slot after the
            // slot's own shift, so it is not shifted twice.
            previousSlot = slot;
        }
    SetTideData(static_cast<int32_t>(data.size()), data.data());
    return true;
}

int32_t TQCStandardPort::YearCount() { return TideBlockYearCount(TideData.data(), TideData.size()); }

// index counts from 1 and is written only when the year is found; with duplicates the first record
// wins.
bool TQCStandardPort::FindYear(int year, int& index)
{
    const int32_t years = YearCount();
    for (int32_t i = 0; i < years; ++i) {
        const uint8_t* record = TideData.data() + kTideBlockHeaderSize + static_cast<size_t>(i) * kTideYearRecordSize;
        if (static_cast<int16_t>(record[0] | (record[1] << 8)) == year) {
            index = i + 1;
            return true;
        }
    }
    return false;
}

// The pointer is into the port's own storage and holds until the table next changes.
const uint8_t* TQCStandardPort::GetTideData(int32_t& size) const
{
    size = static_cast<int32_t>(TideData.size());
    return TideData.empty() ? nullptr : TideData.data();
}

// data must not point into TideData, as vector::assign does not allow a range from itself;
// DeleteYear and ApplyDaylightSaving pass separate copies. A block whose size does not fit its
// count is stored, but reads as 0 years.
void TQCStandardPort::SetTideData(int32_t size, const uint8_t* data)
{
    if (size > 0 && data)
        TideData.assign(data, data + size);
    else
        TideData.clear();
    Notify(this, cfValue | cfMapObjectContent, true);
}

const uint8_t* TQCStandardPort::GetPropertyBinary(int index, int32_t& size)
{
    if (index != piYearsTideData)
        return TQCAbsPort::GetPropertyBinary(index, size);
    return GetTideData(size);
}

void TQCStandardPort::SetPropertyBinary(int index, int32_t size, const uint8_t* data)
{
    if (index != piYearsTideData)
        return TQCAbsPort::SetPropertyBinary(index, size, data);
    SetTideData(size, data);
}

QC_DEFINE_CLASS(TQCSecondaryPort, {
    .Name = "TQCSecondaryPort",
    .Parent = &TQCAbsPort::StaticClass,
    .Code = 114,
    .Caption = "Secondary Port",
    .ChildClasses = std::vector<TQCClassRef>{},
})

TQCStandardPort* TQCSecondaryPort::StandardPort() const
{
    // Null when no standard port is found above; GetDay and GetHeightRange then return false.
    return dynamic_cast<TQCStandardPort*>(FindAncestorOfClass(&TQCStandardPort::StaticClass(), false));
}

namespace {

// Moves and scales the standard port's events to a secondary port.
struct SecondaryShift {
    double HighShift, LowShift;
    double ParentMSL, MSL, Ratio;
    bool HasRatio;

    double Shift(int kind) const
    {
        return kind == TQCTideDay::teHigh1 || kind == TQCTideDay::teHigh2 ? HighShift : LowShift;
    }
    // Keeps the distance from mean level in proportion: with ParentMSL 2, MSL 1.5 and Ratio 0.5, a
    // height of 3 becomes 2.
    double Scale(double height) const { return (height - ParentMSL) * Ratio + MSL; }
    // The event moved; kept only when it falls on the date.
    TQCTideEvent Move(const TQCTideEvent& e, int kind, double date) const
    {
        TQCTideEvent out;
        if (!e.HasEvent) return out;
        const double time = e.Time + Shift(kind);
        // date must be a whole day. A high water at 23:30 shifted by 45 minutes drops out here,
        // and GetDay for the next date picks it up from its day before.
        if (std::floor(time) != date) return out;
        out.Time = time;
        out.HasEvent = true;
        if (e.HasHeight && HasRatio) {
            out.Height = Scale(e.Height);
            out.HasHeight = true;
        }
        return out;
    }
};

} // namespace

bool TQCSecondaryPort::GetDay(TQCTideDay& day)
{
    TQCStandardPort* parent = StandardPort();
    if (!parent) return false;
    // A zero date stands for now and is written back to the caller.
    if (day.Date == 0) day.Date = platform::Now();
    TQCTideDay today;
    today.Date = day.Date;
    if (!parent->GetDay(today)) return false;
    const double springs = parent->GetValue(piMHWS) - parent->GetValue(piMLWS);
    // For a secondary port the MHW and MLW values serve as time shifts in days for high and low
    // water, not as levels. The ratio is that of the two spring ranges; a zero range at the
    // standard port leaves times without heights.
    SecondaryShift shift{GetValue(piMHW),
                         GetValue(piMLW),
                         parent->GetValue(piMSL),
                         GetValue(piMSL),
                         springs != 0 ? (GetValue(piMHWS) - GetValue(piMLWS)) / springs : 0.0,
                         std::isfinite(springs) && springs != 0};
    const double date = std::floor(day.Date);
    for (int k = 0; k < 4; ++k) day.Events[k] = shift.Move(today.Events[k], k, date);

    // A late water of the day before may move into this day, an early one
    // of the next day too; the day's own then make room.
    static const int kPairs[2][2] = {{TQCTideDay::teHigh1, TQCTideDay::teHigh2},
                                     {TQCTideDay::teLow1, TQCTideDay::teLow2}};
    TQCTideDay before;
    before.Date = date - 1;
    // Without data for the neighbouring date, as just before the first stored year, the day keeps
    // what it has.
    if (parent->GetDay(before))
        for (const auto& pair : kPairs) {
            const int one = pair[0], two = pair[1];
            // The day's last water of this kind: the second, or the first when alone.
            const TQCTideEvent& last = before.Events[two].HasEvent ? before.Events[two] : before.Events[one];
            const TQCTideEvent moved = shift.Move(last, two, date);
            if (!moved.HasEvent) continue;
            // A water from the day before comes ahead of the day's own, so the first one moves to
            // second place before the new one goes in.
            if (day.Events[one].HasEvent) day.Events[two] = day.Events[one];
            day.Events[one] = moved;
        }
    TQCTideDay after;
    after.Date = date + 1;
    if (parent->GetDay(after))
        for (const auto& pair : kPairs) {
            const int one = pair[0], two = pair[1];
            const TQCTideEvent moved = shift.Move(after.Events[one], one, date);
            if (!moved.HasEvent) continue;
            // The mirror case: a negative shift brings in the next day's first water, which takes
            // second place.
            if (day.Events[two].HasEvent) day.Events[one] = day.Events[two];
            day.Events[two] = moved;
        }
    return true;
}

bool TQCSecondaryPort::GetHeightRange(double& low, double& high)
{
    TQCStandardPort* parent = StandardPort();
    if (!parent || !parent->GetHeightRange(low, high)) return false;
    const double springs = parent->GetValue(piMHWS) - parent->GetValue(piMLWS);
    // low and high already hold the parent's figures here, so use them only when the result is
    // true.
    if (!std::isfinite(springs) || springs == 0) return false;
    const double ratio = (GetValue(piMHWS) - GetValue(piMLWS)) / springs;
    const double pMSL = parent->GetValue(piMSL), msl = GetValue(piMSL);
    low = (low - pMSL) * ratio + msl;
    high = (high - pMSL) * ratio + msl;
    if (low > high) std::swap(low, high);
    return high > low;
}
