/*
 * Turns a zoneinfo file into a list of clock changes and condenses that list into one year's bias
 * and daylight dates. ReadZoneInfo loads the bytes, ParseTZif checks them and fills TZoneRules,
 * and FooterReader adds the recurring rule from the text at the end. TimeZoneInformationForYear
 * then walks the changes and falls back on the footer. The New Zealand function keeps one parsed
 * copy for the process and derives each year from it.
 */
#include "platform/core/TimeZone.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

namespace platform {

namespace {

int64_t ReadBE(const uint8_t* p, int width)
{
    uint64_t v = 0;
    for (int i = 0; i < width; ++i) v = (v << 8) | p[i];
    // A four-byte value must pass through int32_t to get its sign back: FF FF FF FF becomes -1,
    // not 4294967295.
    if (width == 4) return static_cast<int32_t>(static_cast<uint32_t>(v));
    return static_cast<int64_t>(v);
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t z, int& y, int& m, int& d)
{
    // Moves day 0 to 0000-03-01. With years starting in March the leap day comes last, so month
    // lengths follow one pattern. Day 0 of 1970 becomes 719468, which is era 4, year 369 of it,
    // day 306 of that year: 1 January 1970.
    z += 719468;
    // Rounds down for negative days too; an era is 400 years, or 146097 days.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Counts months from March as 0, five of them taking 153 days. January and February come out
    // as 10 and 11 and belong to the next civil year, hence the correction of y below.
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

// Plain division rounds towards zero; this rounds down, so second -1 falls on day -1 and not on
// day 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

TSystemTime SystemTimeOf(int64_t localSeconds)
{
    TSystemTime t;
    const int64_t days = FloorDiv(localSeconds, 86400);
    const int64_t secs = (localSeconds % 86400 + 86400) % 86400;
    CivilFromDays(days, t.Year, t.Month, t.Day);
    // days % 7 lies in -6..6, so adding 11 keeps the sum positive. Day 0 gives 11 % 7 = 4,
    // Thursday.
    t.DayOfWeek = static_cast<int>(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday
    t.Hour = static_cast<int>(secs / 3600);
    t.Minute = static_cast<int>(secs / 60 % 60);
    t.Second = static_cast<int>(secs % 60);
    return t;
}

// The posix footer ("NZST-12NZDT,M9.5.0,M4.1.0/3"), "Mm.w.d" rules only.
class FooterReader {
public:
    explicit FooterReader(std::string_view s) : s_(s) {}

    // Stores into rules only once the whole text has matched, so a footer that is refused halfway
    // leaves them as they were.
    bool Read(TZoneRules& rules)
    {
        if (!Name()) return false;
        int32_t std = 0;
        if (!Offset(std)) return false;
        if (pos_ == s_.size()) return false; // no daylight time at all
        if (!Name()) return false;
        // Without an offset of its own, daylight time is one hour ahead. Counted west, "NZST-12"
        // is -43200 and daylight time -46800, stored below as 43200 and 46800.
        int32_t dst = std - 3600;
        if (pos_ < s_.size() && s_[pos_] != ',' && !Offset(dst)) return false;
        TZoneRule start, end;
        if (!Eat(',') || !Rule(start) || !Eat(',') || !Rule(end) || pos_ != s_.size()) return false;
        rules.HasFooterRule = true;
        rules.FooterStdOffset = -std; // posix offsets count west
        rules.FooterDstOffset = -dst;
        rules.FooterStart = start;
        rules.FooterEnd = end;
        return true;
    }

private:
    bool Eat(char c)
    {
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool Name()
    {
        const size_t from = pos_;
        if (Eat('<')) {
            while (pos_ < s_.size() && s_[pos_] != '>') ++pos_;
            // The length counts both brackets, so "<>" is refused.
            return Eat('>') && pos_ - from > 2;
        }
        while (pos_ < s_.size() && ((s_[pos_] >= 'A' && s_[pos_] <= 'Z') || (s_[pos_] >= 'a' && s_[pos_] <= 'z')))
            ++pos_;
        return pos_ - from >= 3;
    }
    // Stops after maxDigits; a digit too many stays in the text and makes the caller's next step
    // fail.
    bool Number(int& v, int maxDigits)
    {
        const size_t from = pos_;
        v = 0;
        while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9' && pos_ - from < static_cast<size_t>(maxDigits))
            v = v * 10 + (s_[pos_++] - '0');
        return pos_ > from;
    }
    // [+-]hh[:mm[:ss]] in seconds.
    bool Offset(int32_t& seconds)
    {
        int sign = 1;
        if (Eat('-')) sign = -1;
        else Eat('+');
        int h = 0, m = 0, sec = 0;
        if (!Number(h, 3)) return false;
        if (Eat(':')) {
            if (!Number(m, 2)) return false;
            if (Eat(':') && !Number(sec, 2)) return false;
        }
        seconds = sign * (h * 3600 + m * 60 + sec);
        return true;
    }
    bool Rule(TZoneRule& r)
    {
        if (!Eat('M') || !Number(r.Month, 2) || !Eat('.') || !Number(r.Week, 1) || !Eat('.') ||
            !Number(r.DayOfWeek, 1))
            return false;
        if (r.Month < 1 || r.Month > 12 || r.Week < 1 || r.Week > 5 || r.DayOfWeek > 6) return false;
        r.Time = 7200;
        // The time is read as an offset, so it may carry a sign or go past 24 hours.
        if (Eat('/') && !Offset(r.Time)) return false;
        return true;
    }

    std::string_view s_;
    size_t pos_ = 0;
};

// Leaves Year at 0 to mark a recurring rule and puts the week into Day. The shift turns daylight
// clock time into standard time: "M4.1.0/3" with a shift of 3600 gives 10800 - 3600 = 7200, that
// is 02:00.
TSystemTime RuleDate(const TZoneRule& rule, int32_t shift)
{
    TSystemTime t;
    t.Month = rule.Month;
    t.Day = rule.Week;
    t.DayOfWeek = rule.DayOfWeek;
    const int32_t secs = rule.Time - shift;
    t.Hour = secs / 3600; // may lie outside 0..23: the rule's own day is kept
    t.Minute = secs / 60 % 60;
    t.Second = secs % 60;
    return t;
}

} // namespace

// Rules are cleared first and filled along the way, so after false they may hold part of a file
// and must not be used.
bool ParseTZif(const uint8_t* data, size_t size, TZoneRules& rules)
{
    rules = TZoneRules{};
    if (!data || size < 44 || data[0] != 'T' || data[1] != 'Z' || data[2] != 'i' || data[3] != 'f') return false;
    const int version = data[4] == 0 ? 1 : data[4] - '0';
    if (version < 1 || version > 9) return false;

    size_t pos = 0;
    // From version 2 on, the data comes twice, first with 4-byte and then with 8-byte times. The
    // first pass over such a file only measures the block to skip.
    for (int pass = 0; pass < (version >= 2 ? 2 : 1); ++pass) {
        if (size - pos < 44 || data[pos] != 'T' || data[pos + 1] != 'Z') return false;
        size_t counts[6];
        for (int i = 0; i < 6; ++i) counts[i] = static_cast<uint32_t>(ReadBE(data + pos + 20 + 4 * i, 4));
        const size_t isutcnt = counts[0], isstdcnt = counts[1], leapcnt = counts[2], timecnt = counts[3],
                     typecnt = counts[4], charcnt = counts[5];
        const int width = pass == 0 ? 4 : 8;
        pos += 44;
        // A change names its type with one byte, so more than 256 types cannot be addressed. The
        // other counts are bounded before they are multiplied below.
        if (typecnt == 0 || typecnt > 256 || timecnt > size || charcnt > size || leapcnt > size ||
            isstdcnt > size || isutcnt > size)
            return false;
        // Each change takes a time and an index byte, each type 6 bytes, each leap second a time
        // and 4 bytes. Two changes with 8-byte times take 18 bytes.
        const size_t body = timecnt * (width + 1) + typecnt * 6 + charcnt + leapcnt * (width + 4) + isstdcnt + isutcnt;
        if (size - pos < body) return false;
        if (pass == 0 && version >= 2) { // the 64-bit block that follows is the one to read
            pos += body;
            continue;
        }
        const uint8_t* times = data + pos;
        const uint8_t* indexes = times + timecnt * width;
        const uint8_t* types = indexes + timecnt;
        struct Type {
            int32_t Offset;
            bool Dst;
        };
        std::vector<Type> typeList(typecnt);
        for (size_t i = 0; i < typecnt; ++i) {
            typeList[i] = {static_cast<int32_t>(ReadBE(types + 6 * i, 4)), types[6 * i + 4] != 0};
            // Offsets lie within a day of UT; anything else is a damaged file.
            if (typeList[i].Offset < -89999 || typeList[i].Offset > 93599) return false;
        }
        // The first type is the clock in force before any change.
        rules.Initial = {INT64_MIN, typeList[0].Offset, typeList[0].Dst};
        rules.Transitions.reserve(timecnt);
        for (size_t i = 0; i < timecnt; ++i) {
            if (indexes[i] >= typecnt) return false;
            const Type& t = typeList[indexes[i]];
            const int64_t at = ReadBE(times + width * i, width);
            // Times must rise strictly, the order TZoneRules promises its readers.
            if (!rules.Transitions.empty() && at <= rules.Transitions.back().At) return false;
            rules.Transitions.push_back({at, t.Offset, t.Dst});
        }
        pos += body;
    }
    if (version >= 2 && pos < size && data[pos] == '\n') {
        const size_t from = pos + 1;
        size_t to = from;
        while (to < size && data[to] != '\n') ++to;
        // The result is ignored on purpose: a zone without daylight time has a footer that Read
        // refuses, and the file is still good.
        if (to < size) FooterReader(std::string_view(reinterpret_cast<const char*>(data + from), to - from)).Read(rules);
    }
    return true;
}

bool ReadZoneInfo(std::string_view zone, TZoneRules& rules)
{
    // Refuses absolute names and any "..", so a zone name cannot lead up out of the directory.
    if (zone.empty() || zone.find("..") != std::string_view::npos || zone.front() == '/') return false;
    const char* dir = std::getenv("TZDIR");
    std::string path = dir && *dir ? dir : "/usr/share/zoneinfo";
    path += '/';
    path += zone;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ParseTZif(bytes.data(), bytes.size(), rules);
}

namespace {

// The years a calendar date shows (1601 to 30827), in seconds since 1970:
// a change outside them names no year, and its time is not worked with.
constexpr int64_t kFirstShownSecond = -11644473600;  // 1601-01-01 00:00
constexpr int64_t kPastLastShownSecond = 910670515200; // 30828-01-01 00:00

} // namespace

// Only changes that flip the daylight flag give dates, at most one start and one end being kept. A
// year left with one of the two after the footer had its turn loses both.
TTimeZoneInformation TimeZoneInformationForYear(const TZoneRules& rules, int year)
{
    TTimeZoneInformation info;
    bool haveStart = false, haveEnd = false;
    int32_t stdOffset = rules.Initial.UtcOffset, dstShift = 0;
    int lastYear = INT32_MIN;
    for (size_t i = 0; i < rules.Transitions.size(); ++i) {
        const TZoneTransition& now = rules.Transitions[i];
        const TZoneTransition& before = i > 0 ? rules.Transitions[i - 1] : rules.Initial;
        if (now.IsDst == before.IsDst) continue;
        // Both ends in standard time: the offset of the side not in daylight time.
        const int32_t standard = now.IsDst ? before.UtcOffset : now.UtcOffset;
        const int32_t daylight = now.IsDst ? now.UtcOffset : before.UtcOffset;
        // A day's margin keeps the local time inside the range too.
        if (now.At < kFirstShownSecond + 86400 || now.At >= kPastLastShownSecond - 86400) {
            // A change that is too far out still tells the footer where the list ends, with 1600
            // for the early side and 30828 for the late one.
            lastYear = now.At < 0 ? std::max(lastYear, 1600) : 30828;
            continue;
        }
        // Adding the standard offset at both ends keeps the dates in standard time: an end at
        // 14:00 UTC with 43200 reads 02:00 the next day.
        const TSystemTime local = SystemTimeOf(now.At + standard);
        lastYear = local.Year;
        if (local.Year != year) continue;
        TSystemTime& slot = now.IsDst ? info.DaylightDate : info.StandardDate;
        (now.IsDst ? haveStart : haveEnd) = true;
        slot = local;
        stdOffset = standard;
        dstShift = daylight - standard;
    }
    // Fills only the missing side, so the year in which the list ends can have one absolute date
    // and one recurring one.
    if (rules.HasFooterRule && year >= lastYear && (!haveStart || !haveEnd)) {
        const int32_t shift = rules.FooterDstOffset - rules.FooterStdOffset;
        if (!haveStart) info.DaylightDate = RuleDate(rules.FooterStart, 0);
        if (!haveEnd) info.StandardDate = RuleDate(rules.FooterEnd, shift);
        haveStart = haveEnd = true;
        stdOffset = rules.FooterStdOffset;
        dstShift = shift;
    }
    // Bias counts west in minutes: 43200 seconds east gives -720, and a shift of 3600 gives a
    // DaylightBias of -60.
    info.Bias = -stdOffset / 60;
    if (haveStart && haveEnd && dstShift != 0) {
        info.DaylightBias = -dstShift / 60;
    } else {
        info.DaylightDate = {};
        info.StandardDate = {};
    }
    return info;
}

bool GetNewZealandTimeZoneInformation(int year, TTimeZoneInformation& info)
{
    static std::once_flag once;
    static TZoneRules rules;
    static bool read = false;
    // A failed read is remembered as well, so later calls return false without trying the file
    // again.
    std::call_once(once, [] { read = ReadZoneInfo("Pacific/Auckland", rules); });
    if (!read) return false;
    info = TimeZoneInformationForYear(rules, year);
    return true;
}

} // namespace platform
