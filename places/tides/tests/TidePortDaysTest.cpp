// Tide days of standard and secondary ports, decoded from the packed bytes.
#include "places/tides/B8QCTideData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/base/QCaptions.h"
#include "places/tides/tests/support/TideBlockBuilder.h"

using testsupport::BuildTideBlock;
using testsupport::TideSlot;

namespace {

uint8_t T(int hh, int mm) { return static_cast<uint8_t>(hh * 10 + mm / 6); }
uint8_t H(double metres) { return static_cast<uint8_t>(127 + std::lround(metres * 10)); }

// An event as minutes after the day's midnight and a height; -1 minutes is
// none, NAN a height that is not there.
struct Want {
    int Minutes;
    double Height;
};
constexpr Want kNone{-1, 0};

void ExpectDay(const TQCTideDay& day, const Want (&want)[4], const std::string& where)
{
    const char* names[] = {"high 1", "low 1", "high 2", "low 2"};
    for (int k = 0; k < 4; ++k) {
        const TQCTideEvent& e = day.Events[k];
        const std::string what = where + " " + names[k];
        if (want[k].Minutes < 0) {
            EXPECT_FALSE(e.HasEvent) << what << " at " << (e.Time - std::floor(day.Date)) * 1440;
            continue;
        }
        ASSERT_TRUE(e.HasEvent) << what;
        EXPECT_EQ(std::floor(e.Time), std::floor(day.Date)) << what;
        EXPECT_EQ(std::lround((e.Time - std::floor(day.Date)) * 1440), want[k].Minutes) << what;
        EXPECT_EQ(e.HasHeight, !std::isnan(want[k].Height)) << what;
        if (!std::isnan(want[k].Height)) {
            EXPECT_NEAR(e.Height, want[k].Height, 1e-9) << what;
        }
    }
}

TEST(TidePortDays, DecodesTimeAndHeightBytes)
{
    struct Case {
        uint8_t byte;
        double minutes; // -1 none
        double metres; // -1 with hasHeight false: none
        bool hasHeight;
    };
    for (const Case& c : {
             Case{0, 0, -12.7, true}, {1, 6, -12.6, true}, {10, 60, -11.7, true}, {117, 11 * 60 + 42, -1.0, true},
             {127, 12 * 60 + 42, 0.0, true}, {239, 23 * 60 + 54, 11.2, true}, {240, 23 * 60 + 59, 11.3, true},
             {241, -1, 11.4, true}, {254, -1, 12.7, true}, {255, -1, -1, false},
         }) {
        EXPECT_NEAR(DecodeTideTime(c.byte) * (c.minutes < 0 ? 1 : 1440), c.minutes, 1e-9) << int(c.byte);
        EXPECT_NEAR(DecodeTideHeight(c.byte), c.metres, 1e-12) << int(c.byte);
        // The slot tells a real -1.0 m (117) from no height (255).
        const uint8_t slot[8] = {T(3, 0), c.byte, 255, 255, 255, 255, 255, 255};
        TQCTideDay day;
        DecodeTideSlot(slot, day);
        EXPECT_TRUE(day.Events[TQCTideDay::teLow1].HasEvent);
        EXPECT_EQ(day.Events[TQCTideDay::teLow1].HasHeight, c.hasHeight) << int(c.byte);
        EXPECT_FALSE(day.Events[TQCTideDay::teLow2].HasEvent);
        EXPECT_EQ(day.Events[TQCTideDay::teLow2].Time, -1);
    }
}

// A standard port at Wellington with three days of 2026; the highs come every
// 12 h 24 min, so 15 January has one high only and 16 January's first is at 00:00.
std::unique_ptr<TB8TideDataPortsRoot> BuildPorts()
{
    auto root = NewItem<TB8TideDataPortsRoot>(nullptr, -1, "Port Data");
    const auto addStandard = [&](const std::string& name, double mhws, double mlws, double msl) {
        auto* p = dynamic_cast<TQCStandardPort*>(root->AddChildOfClass(&TB8TideDataStandardPort::StaticClass()));
        p->SetDisplayName(name);
        p->SetPropertyNumber(TQCAbsPort::piMHWS, mhws);
        p->SetPropertyNumber(TQCAbsPort::piMLWS, mlws);
        p->SetPropertyNumber(TQCAbsPort::piMSL, msl);
        const auto block = BuildTideBlock(
            {2026}, {
                        // low 1, low 2, high 1, high 2
                        {1, 14, {T(4, 36), H(0.2), T(17, 0), H(0.3), T(10, 48), H(1.8), T(23, 12), H(1.9)}},
                        {1, 15, {T(5, 24), H(0.1), T(17, 48), H(-1.0), T(11, 36), H(1.7), 255, 255}},
                        {1, 16, {T(6, 12), H(0.4), T(18, 36), H(0.5), T(0, 0), H(1.6), T(12, 24), H(1.5)}},
                        {2, 30, {T(1, 0), H(9.0), 255, 255, 255, 255, 255, 255}}, // a day February has not
                    });
        p->SetTideData(static_cast<int32_t>(block.size()), block.data());
        return p;
    };
    const auto addSecondary = [](TQC* parent, const std::string& name, double highShiftHours, double lowShiftHours) {
        auto* s = dynamic_cast<TQCSecondaryPort*>(parent->AddChildOfClass(&TB8TideDataSecondaryPort::StaticClass()));
        s->SetDisplayName(name);
        s->SetPropertyNumber(TQCAbsPort::piMHW, highShiftHours / 24);
        s->SetPropertyNumber(TQCAbsPort::piMLW, lowShiftHours / 24);
        // Twice the standard port's spring range about 1.0 m: h' = 2h - 1.
        s->SetPropertyNumber(TQCAbsPort::piMHWS, 3.0);
        s->SetPropertyNumber(TQCAbsPort::piMLWS, -1.0);
        s->SetPropertyNumber(TQCAbsPort::piMSL, 1.0);
        return s;
    };
    TQCStandardPort* wellington = addStandard("Wellington", 2.0, 0.0, 1.0);
    addSecondary(wellington, "A", 0.75, -6);
    addSecondary(wellington, "B", 1, 0);
    addSecondary(wellington, "C", 12.5, 0);
    TQCStandardPort* flat = addStandard("Flat", 1.0, 1.0, 1.0); // no spring range to scale by
    addSecondary(flat, "D", 0, 0);
    // A secondary port straight under the root: the file allows it, it has no days.
    root->InsertChild(NewItem<TB8TideDataSecondaryPort>(nullptr, -1, "Orphan").release(), -1, true);
    return root;
}

TQCAbsPort* Port(TQC* root, const std::string& name)
{
    for (int i = 0; i < root->GetChildCount(); ++i) {
        auto* item = dynamic_cast<TQCAbsPort*>(root->GetChild(i));
        if (item && item->GetDisplayName() == name) return item;
        if (item)
            if (TQCAbsPort* found = Port(item, name)) return found;
    }
    return nullptr;
}

TEST(TidePortDays, StandardAndSecondaryDays)
{
    auto root = BuildPorts();
    const double nan = NAN;
    struct Case {
        const char* port;
        int day; // of January 2026
        Want want[4]; // high 1, low 1, high 2, low 2
    };
    const Case cases[] = {
        {"Wellington", 15, {{11 * 60 + 36, 1.7}, {5 * 60 + 24, 0.1}, kNone, {17 * 60 + 48, -1.0}}},
        // The water at 00:00 is an event.
        {"Wellington", 16, {{0, 1.6}, {6 * 60 + 12, 0.4}, {12 * 60 + 24, 1.5}, {18 * 60 + 36, 0.5}}},
        // Lows six hours earlier: the first low moves into the day before; a
        // real -1.0 m is scaled like any other height.
        {"A", 15, {{12 * 60 + 21, 2.4}, kNone, kNone, {11 * 60 + 48, -3.0}}},
        {"A", 16, {{45, 2.2}, {12, -0.2}, {13 * 60 + 9, 2.0}, {12 * 60 + 36, 0.0}}},
        // An hour later: 14 January's late high leaves the day and opens the next.
        {"B", 14, {{11 * 60 + 48, 2.6}, {4 * 60 + 36, -0.6}, kNone, {17 * 60, -0.4}}},
        {"B", 15, {{12, 2.8}, {5 * 60 + 24, -0.8}, {12 * 60 + 36, 2.4}, {17 * 60 + 48, -3.0}}},
        // The day before has one high only (in the first place): it still comes over.
        {"C", 16, {{6, 2.4}, {6 * 60 + 12, -0.2}, {12 * 60 + 30, 2.2}, {18 * 60 + 36, 0.0}}},
        // No spring range at the standard port: times without heights.
        {"D", 16, {{0, nan}, {6 * 60 + 12, nan}, {12 * 60 + 24, nan}, {18 * 60 + 36, nan}}},
    };
    for (const Case& c : cases) {
        TQCAbsPort* port = Port(root.get(), c.port);
        ASSERT_NE(port, nullptr) << c.port;
        TQCTideDay day;
        day.Date = EncodeDate(2026, 1, c.day) + 0.3;
        ASSERT_TRUE(port->GetDay(day)) << c.port;
        ExpectDay(day, c.want, std::string(c.port) + " " + std::to_string(c.day));
    }
    // No days: a year the table lacks, a secondary port without a standard port.
    TQCTideDay day;
    day.Date = EncodeDate(2025, 1, 15);
    EXPECT_FALSE(Port(root.get(), "Wellington")->GetDay(day));
    EXPECT_FALSE(Port(root.get(), "A")->GetDay(day));
    day.Date = EncodeDate(2026, 1, 15);
    EXPECT_FALSE(Port(root.get(), "Orphan")->GetDay(day));
    EXPECT_FALSE(Port(root.get(), "Orphan")->YearCount());
}

TEST(TidePortDays, HeightRanges)
{
    auto root = BuildPorts();
    struct Case {
        const char* port;
        bool has;
        double low, high;
    };
    // The real -1.0 m counts; the slot of 30 February does not.
    for (const Case& c : {Case{"Wellington", true, -1.0, 1.9}, {"A", true, -3.0, 2.8}, {"Flat", true, -1.0, 1.9},
                          {"D", false, 0, 0}, {"Orphan", false, 0, 0}}) {
        double low = 0, high = 0;
        EXPECT_EQ(Port(root.get(), c.port)->GetHeightRange(low, high), c.has) << c.port;
        if (c.has) {
            EXPECT_NEAR(low, c.low, 1e-9) << c.port;
            EXPECT_NEAR(high, c.high, 1e-9) << c.port;
        }
    }
    auto empty = NewItem<TB8TideDataStandardPort>();
    double low, high;
    EXPECT_FALSE(empty->GetHeightRange(low, high));
}

TEST(TidePortDays, NearestPortTakesTheFirstOfEqualsInTreeOrder)
{
    auto root = NewItem<TB8TideDataPortsRoot>(nullptr, -1, "Port Data");
    const auto place = [](TQCAbsPort* p, const char* name, double e, double n) {
        p->SetDisplayName(name);
        p->SetPropertyNumber(TQCAbsPort::piEasting, e);
        p->SetPropertyNumber(TQCAbsPort::piNorthing, n);
        return p;
    };
    auto* p1 = place(dynamic_cast<TQCAbsPort*>(root->AddChildOfClass(&TB8TideDataStandardPort::StaticClass())), "P1",
                     2600000.04, 6000000);
    place(dynamic_cast<TQCAbsPort*>(p1->AddChildOfClass(&TB8TideDataSecondaryPort::StaticClass())), "S1", 2600100,
          6000100);
    place(dynamic_cast<TQCAbsPort*>(root->AddChildOfClass(&TB8TideDataStandardPort::StaticClass())), "P2", 2600100,
          6000100);
    place(dynamic_cast<TQCAbsPort*>(root->AddChildOfClass(&TB8TideDataStandardPort::StaticClass())), "P3", 2500000,
          5900000);
    struct Case {
        TPoint at; // decimetres
        const char* want;
    };
    for (const Case& c : {Case{{26000000, 60000000}, "P1"}, {{26001000, 60001000}, "S1"},
                          {{26001500, 60001500}, "S1"}, {{0, 0}, "P3"}, {{26000500, 60000500}, "P1"}})
        EXPECT_EQ(FindNearestPort(root.get(), c.at)->GetDisplayName(), c.want) << c.at.X << "," << c.at.Y;
    auto none = NewItem<TB8TideDataPortsRoot>(nullptr, -1, "Port Data");
    EXPECT_EQ(FindNearestPort(none.get(), TPoint{0, 0}), nullptr);
    EXPECT_EQ(FindNearestPort(nullptr, TPoint{0, 0}), nullptr);
}

TEST(TidePortDays, DeleteYear)
{
    auto port = NewItem<TB8TideDataStandardPort>();
    const auto block = BuildTideBlock({2025, 2026, 2025});
    port->SetTideData(static_cast<int32_t>(block.size()), block.data());
    struct Step {
        int year, removed, left, indexOf2026;
    };
    for (const Step& s : {Step{2030, 0, 3, 2}, {2025, 2, 1, 1}, {2026, 1, 0, 0}, {2026, 0, 0, 0}}) {
        EXPECT_EQ(port->DeleteYear(s.year), s.removed) << s.year;
        EXPECT_EQ(port->YearCount(), s.left);
        int index = 0;
        EXPECT_EQ(port->FindYear(2026, index), s.indexOf2026 > 0);
        if (s.indexOf2026 > 0) {
            EXPECT_EQ(index, s.indexOf2026);
        }
    }
    int32_t size = -1;
    port->GetTideData(size);
    EXPECT_EQ(size, 0);
}

TEST(TidePortDays, ApplyDaylightSavingMovesTheOuterEventsOneHourEarlier)
{
    auto port = NewItem<TB8TideDataStandardPort>();
    // low 1, low 2, high 1, high 2
    const auto block = BuildTideBlock(
        {2025, 2026}, {
                          {12, 31, {T(6, 0), H(0.1), T(18, 0), H(0.2), T(12, 0), H(1.8), 255, 0}},
                          {1, 1, {T(6, 30), H(0.3), T(18, 54), H(0.4), T(0, 18), H(1.5), T(12, 42), H(1.6)}},
                          {1, 10, {T(5, 0), H(0.5), T(17, 24), H(0.6), T(11, 12), H(1.1), T(23, 36), H(1.2)}},
                          {1, 11, {T(0, 30), H(0.7), T(12, 42), H(0.8), T(6, 0), H(1.3), T(18, 24), H(1.4)}},
                          {6, 10, {T(5, 0), H(0.5), T(17, 24), H(0.6), T(11, 12), H(1.1), T(23, 36), H(1.2)}},
                      });
    port->SetTideData(static_cast<int32_t>(block.size()), block.data());
    const double first = EncodeDate(2026, 4, 5) + 2.0 / 24, second = EncodeDate(2026, 9, 27) + 2.0 / 24;
    EXPECT_FALSE(port->ApplyDaylightSaving(2024, first, second));
    ASSERT_TRUE(port->ApplyDaylightSaving(2026, first, second));
    int32_t size;
    const uint8_t* data = port->GetTideData(size);
    const auto slot = [&](int year, int m, int d) {
        const uint8_t* s = data + 6 + (year - 2025) * 2984 + 248 * (m - 1) + 8 * d;
        return std::vector<int>(s, s + 8);
    };
    struct Case {
        int year, m, d;
        std::vector<int> want;
    };
    const Case cases[] = {
        // 1 January's first high goes to the year before's last day as its second.
        {2025, 12, 31, {T(6, 0), H(0.1), T(18, 0), H(0.2), T(12, 0), H(1.8), T(23, 18), H(1.5)}},
        {2026, 1, 1, {T(5, 30), H(0.3), T(17, 54), H(0.4), T(11, 42), H(1.6), 255, 0}},
        // 11 January's first low goes to the 10th, which has already moved.
        {2026, 1, 10, {T(4, 0), H(0.5), T(23, 30), H(0.7), T(10, 12), H(1.1), T(22, 36), H(1.2)}},
        {2026, 1, 11, {T(11, 42), H(0.8), 255, 0, T(5, 0), H(1.3), T(17, 24), H(1.4)}},
        // Inside the period nothing moves.
        {2026, 6, 10, {T(5, 0), H(0.5), T(17, 24), H(0.6), T(11, 12), H(1.1), T(23, 36), H(1.2)}},
    };
    for (const Case& c : cases) EXPECT_EQ(slot(c.year, c.m, c.d), c.want) << c.year << "-" << c.m << "-" << c.d;
}

} // namespace
