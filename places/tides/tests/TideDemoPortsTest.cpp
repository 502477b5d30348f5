// The port file that `make demo-data` writes, on a fixture of three ports:
// every day's tides read back through GetDay equal the predicted waters it
// was made from (6-minute and 0.1 m steps: within 3 minutes and 0.05 m).
#include "places/tides/B8QCTideData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/base/QCaptions.h"
#include "foundation/files/QItemFile.h"
#include "mapdata/trees/B8TreeUtils.h"

namespace {

struct Water {
    double Time, Height;
    bool High;
};

TEST(TideDemoPorts, DaysEqualThePredictedWaters)
{
    const std::string data = std::string(BRAKON_SOURCE_DIR) + "/places/tides/tests/data/";
    std::map<std::string, std::map<int, std::vector<Water>>> predicted; // port -> day -> waters
    std::map<std::string, std::vector<double>> positions;
    std::ifstream in(data + "tideports2026.txt");
    std::string line, port;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string kind;
        std::getline(f, kind, '\t');
        if (kind == "P") {
            std::getline(f, port, '\t');
            double lat, lon;
            f >> lat >> lon;
            positions[port] = {lat, lon};
        } else {
            int y, m, d, minutes;
            double metres;
            std::string hl;
            f >> y >> m >> d >> minutes >> metres >> hl;
            const double day = EncodeDate(y, m, d);
            predicted[port][static_cast<int>(day)].push_back({day + minutes / 1440.0, metres, hl == "H"});
        }
    }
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

} // namespace
