#pragma once
// New Zealand's daylight-time changes as the system's zdump (libc-bin) reads
// them from tzdata, and a guard that sets the test process to another zone,
// so that a test shows the answer does not come from the machine's own zone.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace testsupport {

class InAnotherZone {
public:
    explicit InAnotherZone(const char* zone = "Europe/Berlin")
    {
        const char* tz = std::getenv("TZ");
        had_ = tz != nullptr;
        if (had_) old_ = tz;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~InAnotherZone()
    {
        if (had_) setenv("TZ", old_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    InAnotherZone(const InAnotherZone&) = delete;
    InAnotherZone& operator=(const InAnotherZone&) = delete;

private:
    bool had_ = false;
    std::string old_;
};

struct ZoneChange {
    int Year, Month, Day, Hour, Minute; // in New Zealand standard time (UTC+12)
    bool ToDaylight;
};

// The changes of fromYear..toYear; empty when zdump cannot be run.
inline std::vector<ZoneChange> ZdumpNewZealandChanges(int fromYear, int toYear)
{
    std::vector<ZoneChange> out;
    const std::string cmd = "zdump -v -c " + std::to_string(fromYear) + "," + std::to_string(toYear + 1) +
                            " Pacific/Auckland";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return out;
    static const char* kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
    char line[512];
    int lastDst = -1;
    while (fgets(line, sizeof line, pipe)) {
        // "Pacific/Auckland  Sat Sep 29 14:00:00 2007 UT = Sun Sep 30 03:00:00 2007 NZDT isdst=1 gmtoff=46800"
        char mon[4] = {};
        int d, h, mi, s, y;
        const char* ut = std::strstr(line, "  ");
        const char* dst = std::strstr(line, "isdst=");
        if (!ut || !dst || std::sscanf(ut, " %*s %3s %d %d:%d:%d %d UT", mon, &d, &h, &mi, &s, &y) != 6) continue;
        const int isDst = dst[6] - '0';
        if (lastDst >= 0 && isDst != lastDst) {
            std::tm tm{};
            tm.tm_year = y - 1900;
            tm.tm_mon = static_cast<int>((std::strstr(kMonths, mon) - kMonths) / 3);
            tm.tm_mday = d;
            tm.tm_hour = h + 12;
            tm.tm_min = mi;
            const time_t t = timegm(&tm);
            std::tm nz{};
            gmtime_r(&t, &nz);
            out.push_back({nz.tm_year + 1900, nz.tm_mon + 1, nz.tm_mday, nz.tm_hour, nz.tm_min, isDst == 1});
        }
        lastDst = isDst;
    }
    pclose(pipe);
    return out;
}

} // namespace testsupport
