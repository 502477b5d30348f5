// The port file that `make demo-data` writes, on a fixture of three ports:
// every day's tides read back through GetDay equal the predicted waters it
// was made from (6-minute and 0.1 m steps: within 3 minutes and 0.05 m).
#include "places/tides/B8QCTideData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "display/painters/tests/support/ProjTools.h"
#include "foundation/base/QCaptions.h"
#include "foundation/files/QItemFile.h"
#include "mapdata/trees/B8TreeUtils.h"
#include "places/tides/tests/support/TideBlockBuilder.h"

using testsupport::TideSlot;

namespace {

struct Water {
    double Time, Height;
    bool High;
};

// The predicted-waters text: station positions and levels, and each
// station's waters by day.
struct Predicted {
    std::map<std::string, std::vector<double>> Values; // latitude, longitude, MHW .. MSL
    std::map<std::string, std::map<int, std::vector<Water>>> Days;
};

Predicted ReadPredicted(const std::string& file)
{
    Predicted p;
    std::ifstream in(file);
    std::string line, port;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string kind;
        std::getline(f, kind, '\t');
        if (kind == "P") {
            std::getline(f, port, '\t');
            double v;
            while (f >> v) p.Values[port].push_back(v);
        } else {
            int y, m, d, minutes;
            double metres;
            std::string hl;
            f >> y >> m >> d >> minutes >> metres >> hl;
            const double day = EncodeDate(y, m, d);
            p.Days[port][static_cast<int>(day)].push_back({day + minutes / 1440.0, metres, hl == "H"});
        }
    }
    return p;
}

uint8_t TimeByte(double t) { return static_cast<uint8_t>(std::lround((t - std::floor(t)) * 240)); }
uint8_t HeightByte(double metres) { return static_cast<uint8_t>(127 + std::lround(metres * 10)); }

TEST(TideDemoPorts, DaysEqualThePredictedWaters)
{
    const std::string data = std::string(BRAKON_SOURCE_DIR) + "/places/tides/tests/data/";
    const Predicted text = ReadPredicted(data + "tideports2026.txt");
    auto predicted = text.Days; // port -> day -> waters
    auto positions = text.Values;
    ASSERT_EQ(predicted.size(), 3u);

    auto root = NewItem<TB8TideDataPortsRoot>(nullptr, -1, "Port Data");
    std::string error;
    int32_t caller = 0;
    ASSERT_TRUE(LoadItemFromFile(root.get(), kAppItemFileType, caller, 110, true, false, data + "ThreePorts.pd", true,
                                 false, error))
        << error;
    ASSERT_EQ(root->GetChildCount(), 3);
    for (int i = 0; i < root->GetChildCount(); ++i) {
        auto* p = dynamic_cast<TQCStandardPort*>(root->GetChild(i));
        ASSERT_NE(p, nullptr);
        const std::string name = p->GetDisplayName();
        ASSERT_TRUE(predicted.count(name)) << name;
        EXPECT_NEAR(p->GetValue(TQCAbsPort::piLatitude), positions[name][0], 1e-5);
        EXPECT_NEAR(p->GetValue(TQCAbsPort::piLongitude), positions[name][1], 1e-5);
        EXPECT_GT(p->GetValue(TQCAbsPort::piMHWS), p->GetValue(TQCAbsPort::piMLWS)) << name;
        int days = 0;
        for (const auto& [day, waters] : predicted[name]) {
            TQCTideDay got;
            got.Date = day;
            ASSERT_TRUE(p->GetDay(got)) << name << " " << day;
            std::vector<Water> read;
            for (const TQCTideEvent& e : got.Events)
                if (e.HasEvent) read.push_back({e.Time, e.Height, &e == &got.Events[TQCTideDay::teHigh1] ||
                                                                       &e == &got.Events[TQCTideDay::teHigh2]});
            ASSERT_EQ(read.size(), waters.size()) << name << " " << day;
            for (const Water& w : waters) {
                bool found = false;
                for (const Water& r : read)
                    found = found || (r.High == w.High && std::fabs(r.Time - w.Time) <= 3.0 / 1440 + 1e-9 &&
                                      std::fabs(r.Height - w.Height) <= 0.05 + 1e-9);
                EXPECT_TRUE(found) << name << " day " << day << " water at " << w.Time;
            }
            ++days;
        }
        EXPECT_EQ(days, 365) << name;
    }
}

// A real pair: Sumner as a secondary port of Lyttelton, 5 km apart, with
// time differences and a range ratio fitted from a year of both stations'
// predicted waters. Every day of that year has Sumner's count of highs and
// lows (but for a water at midnight, which may fall on either side of it),
// and every water of Sumner's lies within 60 minutes of one read.
TEST(TideDemoPorts, SecondaryPortFollowsItsNeighbourOverAYear)
{
    const Predicted text = ReadPredicted(std::string(BRAKON_SOURCE_DIR) + "/places/tides/tests/data/lytteltonsumner2026.txt");
    const auto& standard = text.Days.at("Lyttelton");
    const auto& secondary = text.Days.at("Sumner");
    ASSERT_EQ(standard.size(), 365u);

    // Lyttelton's table, from its waters in the order the slots keep them.
    std::vector<TideSlot> daySlots;
    for (const auto& [day, waters] : standard) {
        int y, m, d;
        DecodeDate(day, y, m, d);
        TideSlot slot{m, d, {255, 255, 255, 255, 255, 255, 255, 255}};
        int lows = 0, highs = 0;
        for (const Water& w : waters) {
            int& n = w.High ? highs : lows;
            if (n == 2) continue;
            const int at = (w.High ? 4 : 0) + 2 * n++;
            slot.Bytes[at] = TimeByte(w.Time);
            slot.Bytes[at + 1] = HeightByte(w.Height);
        }
        daySlots.push_back(slot);
    }
    // The mean time from each of Sumner's waters to Lyttelton's nearest of the kind.
    double shift[2] = {0, 0};
    int count[2] = {0, 0};
    for (const auto& [day, waters] : secondary)
        for (const Water& w : waters) {
            double nearest = 1;
            for (int d = day - 1; d <= day + 1; ++d)
                if (standard.count(d))
                    for (const Water& s : standard.at(d))
                        if (s.High == w.High && std::fabs(w.Time - s.Time) < std::fabs(nearest)) nearest = w.Time - s.Time;
            ASSERT_LT(std::fabs(nearest), 0.25);
            shift[w.High] += nearest;
            ++count[w.High];
        }

    auto root = NewItem<TB8TideDataPortsRoot>(nullptr, -1, "Port Data");
    auto* lyttelton = dynamic_cast<TQCStandardPort*>(root->AddChildOfClass(&TB8TideDataStandardPort::StaticClass()));
    const auto setLevels = [](TQCAbsPort* port, const std::vector<double>& v) {
        port->SetPropertyNumber(TQCAbsPort::piMHWS, v[4]);
        port->SetPropertyNumber(TQCAbsPort::piMLWS, v[7]);
        port->SetPropertyNumber(TQCAbsPort::piMSL, v[8]);
    };
    setLevels(lyttelton, text.Values.at("Lyttelton"));
    const auto block = testsupport::BuildTideBlock({2026}, daySlots);
    lyttelton->SetTideData(static_cast<int32_t>(block.size()), block.data());
    auto* sumner = dynamic_cast<TQCSecondaryPort*>(lyttelton->AddChildOfClass(&TB8TideDataSecondaryPort::StaticClass()));
    setLevels(sumner, text.Values.at("Sumner"));
    sumner->SetPropertyNumber(TQCAbsPort::piMHW, shift[1] / count[1]);
    sumner->SetPropertyNumber(TQCAbsPort::piMLW, shift[0] / count[0]);

    // Sumner's waters read for every day of the year, by day.
    std::map<int, std::vector<Water>> read;
    for (const auto& [day, waters] : secondary) {
        TQCTideDay got;
        got.Date = day;
        ASSERT_TRUE(sumner->GetDay(got)) << day;
        for (int k = 0; k < 4; ++k)
            if (got.Events[k].HasEvent)
                read[day].push_back({got.Events[k].Time, got.Events[k].Height,
                                     k == TQCTideDay::teHigh1 || k == TQCTideDay::teHigh2});
    }
    const auto kinds = [](const std::vector<Water>& w, bool high) {
        return std::count_if(w.begin(), w.end(), [&](const Water& x) { return x.High == high; });
    };
    // A water within the fitted shift's error of midnight may fall on either
    // side of it; any other difference in a day's count is a fault.
    const auto nearMidnight = [](const std::vector<Water>& w, bool high) {
        return std::any_of(w.begin(), w.end(), [&](const Water& x) {
            const double part = x.Time - std::floor(x.Time);
            return x.High == high && std::min(part, 1 - part) * 1440 <= 30;
        });
    };
    double worstMinutes = 0, worstMetres = 0;
    int boundaryDays = 0;
    for (const auto& [day, waters] : secondary) {
        for (const bool high : {false, true})
            if (kinds(read[day], high) != kinds(waters, high)) {
                ++boundaryDays;
                EXPECT_TRUE(nearMidnight(waters, high) || nearMidnight(read[day], high))
                    << "day " << day << (high ? " highs " : " lows ") << kinds(read[day], high) << " against "
                    << kinds(waters, high);
            }
        for (const Water& w : waters) {
            double best = 1, metres = 0;
            for (int d = day - 1; d <= day + 1; ++d)
                for (const Water& r : read[d])
                    if (r.High == w.High && std::fabs(r.Time - w.Time) < best) {
                        best = std::fabs(r.Time - w.Time);
                        metres = std::fabs(r.Height - w.Height);
                    }
            EXPECT_LE(best * 1440, 60.0) << "day " << day << " water at " << w.Time;
            worstMinutes = std::max(worstMinutes, best * 1440);
            worstMetres = std::max(worstMetres, metres);
        }
    }
    EXPECT_LE(boundaryDays, 20);
    // Heights scaled by the spring ranges about the mean levels: a guess at the bound.
    EXPECT_LE(worstMetres, 0.2);
    RecordProperty("WorstMinutes", std::to_string(worstMinutes));
    RecordProperty("WorstMetres", std::to_string(worstMetres));
    std::printf("Sumner from Lyttelton over 2026 (shifts %.1f and %.1f min): worst %.1f min, %.2f m; %d day counts "
                "differ by a water at midnight\n",
                shift[1] / count[1] * 1440, shift[0] / count[0] * 1440, worstMinutes, worstMetres, boundaryDays);
}

} // namespace

// Every port of the demo file lies in New Zealand, the Chatham Islands
// beyond 180 degrees included: its latitude and longitude, and its map
// position where PROJ puts that latitude and longitude on the NZMG grid
// (EPSG:27200; within 20 m, as PROJ may shift the datum by its own grid).
TEST(TideDemoPorts, EveryDemoPortLiesInNewZealand)
{
    auto root = NewItem<TB8TideDataPortsRoot>(nullptr, -1, "Port Data");
    std::string error;
    int32_t caller = 0;
    ASSERT_TRUE(LoadItemFromFile(root.get(), kAppItemFileType, caller, 110, true, false,
                                 std::string(BRAKON_SOURCE_DIR) + "/data/Brakon.pd", true, false, error))
        << error;
    std::vector<TQCAbsPort*> ports;
    std::vector<std::string> lines;
    const std::function<void(TQCItem*)> walk = [&](TQCItem* item) {
        if (auto* port = dynamic_cast<TQCAbsPort*>(item)) {
            ports.push_back(port);
            char line[64];
            std::snprintf(line, sizeof line, "%.6f %.6f", port->GetValue(TQCAbsPort::piLatitude),
                          port->GetValue(TQCAbsPort::piLongitude));
            lines.push_back(line);
        }
        if (auto* container = dynamic_cast<TQC*>(item))
            for (int i = 0; i < container->GetChildCount(); ++i) walk(container->GetChild(i));
    };
    walk(root.get());
    ASSERT_GE(ports.size(), 20u);
    const auto nzmg = testsupport::RunCs2cs("EPSG:4326", "EPSG:27200", lines);
    ASSERT_EQ(nzmg.size(), ports.size());
    int beyond180 = 0;
    for (size_t i = 0; i < ports.size(); ++i) {
        TQCAbsPort* p = ports[i];
        const std::string name = p->GetDisplayName();
        const double lat = p->GetValue(TQCAbsPort::piLatitude);
        const double east = std::fmod(p->GetValue(TQCAbsPort::piLongitude) + 360.0, 360.0);
        EXPECT_TRUE(lat >= -53 && lat <= -29) << name << " latitude " << lat;
        EXPECT_TRUE(east >= 165 && east <= 184) << name << " longitude " << east;
        if (east > 180) ++beyond180;
        const double e = p->GetValue(TQCAbsPort::piEasting), n = p->GetValue(TQCAbsPort::piNorthing);
        EXPECT_TRUE(e >= 1800000 && e <= 3400000 && n >= 5000000 && n <= 6800000) << name << " at " << e << ", " << n;
        ASSERT_EQ(nzmg[i].size(), 3u) << lines[i];
        EXPECT_NEAR(e, nzmg[i][0], 20) << name;
        EXPECT_NEAR(n, nzmg[i][1], 20) << name;
    }
    EXPECT_GE(beyond180, 1) << "the Chatham Islands";
    // The Chatham Islands' ports, west of the antimeridian's far side.
    for (TQCAbsPort* p : ports)
        if (p->GetDisplayName() == "Chatham" || p->GetDisplayName() == "Owenga") {
            const double lon = p->GetValue(TQCAbsPort::piLongitude);
            EXPECT_TRUE(lon > -176.7 && lon < -176.2) << p->GetDisplayName() << " longitude " << lon;
        }
}
