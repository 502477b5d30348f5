/*
 * Drives the display-unit controller through the message bus: a posted integer picks the distance
 * or area unit, and FormatDistance and FormatArea then print a value in it. The fixture installs
 * the controller and records the sender of each msgMapDataChanged, so a test can count how often a
 * change was announced. The chosen units and the decimal separator live outside the fixture, so
 * both are put back after each test.
 */
#include "mapdata/coords/B8ControlerUnits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/base/QSError.h"
#include "foundation/base/QUnits.h"
#include "platform/core/Locale.h"

namespace {

class UnitsControlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDisplayUnits();
        savedSeparator = platform::DecimalSeparator();
        units = TB8ControlerUnits::Instance();
        units->Install();
        TB8ControlerMsg::Instance()->AddNotifyHandler(this, {msgMapDataChanged},
                                                      [this](void* s) { senders.push_back(s); });
    }
    void TearDown() override {
        // The handler's lambda captures this fixture, so it must be gone before the fixture is
        // destroyed.
        TB8ControlerMsg::Instance()->RemoveHandlers(this);
        // Asks for the current instance instead of using the units field, because AccessFunction
        // frees that object itself; the request then yields null and the delete does nothing.
        delete TB8ControlerUnits::AccessInstance(0);
        ResetDisplayUnits();
        platform::SetDecimalSeparator(savedSeparator);
    }
    void SetDistance(int v) { TB8ControlerMsg::Instance()->PostInt(nullptr, v, {msgSetDistanceUnit}); }
    void SetArea(int v) { TB8ControlerMsg::Instance()->PostInt(nullptr, v, {msgSetAreaUnit}); }

    TB8ControlerUnits* units = nullptr;
    std::vector<void*> senders;
    char savedSeparator = '.';
};

std::string WithSeparator(std::string text, char sep) {
    for (char& c : text)
        if (c == '.') c = sep;
    return text;
}

// The texts the ruler, overlays and parcel information print, by unit, under
// both decimal separators users have.
TEST_F(UnitsControlerTest, FormatsEveryUnitUnderBothSeparators) {
    struct Case {
        bool area;
        int unit;
        double value;
        const char* text;
    };
    // Values are in metres or square metres: 1500 m / 1852 gives 0.810nm, and 25000 m² / 10000
    // gives 2.500ha. The number of decimals depends on the unit.
    const std::vector<Case> cases{
        {false, 1, 1500, "1.500km"},      {false, 0, 1500, "1500.0m"},
        {false, 2, 1500, "0.932 miles"},  {false, 3, 1500, "4921.3ft"},
        {false, 4, 1500, "0.810nm"},      {false, 1, 0, "0.000km"},
        {false, 0, -250.04, "-250.0m"},   {true, 2, 25000, "2.500ha"},
        {true, 0, 25000, "25000.0m\xB2"}, {true, 1, 25000, "0.0250km\xB2"},
        {true, 3, 25000, "6.178acres"},   {true, 2, 1e6, "100.000ha"},
    };
    for (char sep : {'.', ','}) {
        platform::SetDecimalSeparator(sep);
        for (const Case& c : cases) {
            // Starts each row from the default units, so no row depends on the one before it.
            ResetDisplayUnits();
            if (c.area) SetArea(c.unit); else SetDistance(c.unit);
            const std::string got = c.area ? units->FormatArea(c.value) : units->FormatDistance(c.value);
            EXPECT_EQ(got, WithSeparator(c.text, sep)) << "unit " << c.unit << " value " << c.value << " sep " << sep;
        }
    }
}

TEST_F(UnitsControlerTest, ChangesPostOnceAndIgnoreRepeatsAndOutOfRange) {
    SetDistance(0);
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders[0], units);
    EXPECT_EQ(DisplayUnit(msDistanceKm), 0);
    for (int v : {0, 5, -1, 100}) SetDistance(v);
    EXPECT_EQ(senders.size(), 1u);
    EXPECT_EQ(units->FormatDistance(1500), "1500.0m");

    SetArea(3);
    EXPECT_EQ(senders.size(), 2u);
    // 3 repeats the current unit; 4 is a valid distance unit but lies one past the last area unit.
    for (int v : {3, 4, -1}) SetArea(v);
    EXPECT_EQ(senders.size(), 2u);
    EXPECT_EQ(DisplayUnit(msArea), 3);
    // The distance message leaves the area unit alone and the other way round.
    EXPECT_EQ(DisplayUnit(msDistanceKm), 0);
}

TEST_F(UnitsControlerTest, AccessFunction) {
    EXPECT_EQ(TB8ControlerUnits::AccessInstance(0), units);
    EXPECT_EQ(TB8ControlerUnits::Instance(), units);
    try {
        TB8ControlerUnits::AccessInstance(3);
        FAIL() << "no exception";
    } catch (const EQSError& e) {
        EXPECT_STREQ(e.what(), "Illegal request 3 in AccessInstance");
    }
    // Freeing the instance forgets it and drops its subscriptions.
    delete units;
    EXPECT_EQ(TB8ControlerUnits::AccessInstance(0), nullptr);
    // From the default units this post is a real change, as the test above shows, so an empty list
    // means that nobody handled it.
    SetDistance(0);
    EXPECT_TRUE(senders.empty());
    units = TB8ControlerUnits::Instance();
    // Request 2 makes the class forget the instance without freeing it, so the test still owns the
    // object and deletes it below.
    EXPECT_EQ(TB8ControlerUnits::AccessInstance(2), nullptr);
    EXPECT_EQ(TB8ControlerUnits::AccessInstance(0), nullptr);
    delete units; // forgotten already; freeing it must not touch a new one
}

} // namespace
