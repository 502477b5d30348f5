// Formulas copied to another cell, as a spreadsheet pastes them: relative
// parts of references move by the offset, "$" parts stay, a reference moved
// off the sheet becomes "#REF!", and nothing but references changes.
#include "platform/sheet/formula/FormulaParse.h"

#include <gtest/gtest.h>

using platform::sheet::formula::FormulaCopiedBy;

TEST(FormulaCopy, RelativePartsMoveAbsolutePartsStay) {
    struct Case {
        const char* text;
        int32_t dc, dr;
        const char* copied;
    } cases[] = {
        {"A1*2", 1, 4, "B5*2"},
        {"$A$1+A$1+$A1+A1", 2, 3, "$A$1+C$1+$A4+C4"},
        {"SUM(A1:B3)", 0, 1, "SUM(A2:B4)"},
        {"SUM($A1:B$3)", 1, 1, "SUM($A2:C$3)"},
        {"SUM(A:B)+SUM($C:C)", 1, 7, "SUM(B:C)+SUM($C:D)"},
        {"SUM(2:3)+SUM(4:$5)", 5, 2, "SUM(4:5)+SUM(6:$5)"},
        {"Sheet2!A1+'Ōtaki data'!B2", 0, 1, "Sheet2!A2+'Ōtaki data'!B3"},
        {"\"A1\"&A1", 1, 0, "\"A1\"&B1"},
        {"NOSUCH(A1)+LOG10(A1)", 1, 1, "NOSUCH(B2)+LOG10(B2)"},
        // Both ends of the sheet: still on it, and just off it.
        {"XFC1048575", 1, 1, "XFD1048576"},
        {"A1", -0, -0, "A1"},
        {"B2+1", -1, -1, "A1+1"},
        {"XFD1+1", 1, 0, "#REF!+1"},
        {"A1048576*2", 0, 1, "#REF!*2"},
        {"SUM(A1:A3)", 0, -1, "SUM(#REF!)"},
        {"Sheet2!A1+1", -1, 0, "#REF!+1"},
        {"$A$1+A1", -1, 0, "$A$1+#REF!"},
        {"SUM(A:A)", -1, 0, "SUM(#REF!)"},
        // An absolute end keeps a range on the sheet whatever the offset.
        {"SUM($A$1:$A$3)", -5, -5, "SUM($A$1:$A$3)"},
        // Not a formula one can read: left alone.
        {"\"open", 1, 1, "\"open"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormulaCopiedBy(c.text, c.dc, c.dr), c.copied) << c.text;
}
