/*
 * Checks that input and colour dialogs reach the user only through installed runners, and that the
 * caller's value changes only when a runner answers true.
 */
#include "foundation/app/QDialogs.h"

#include <gtest/gtest.h>

TEST(DialogSeam, WithoutARunnerNothingIsAsked) {
    std::string value = "v";
    EXPECT_FALSE(InputQuery("c", "p", value));
    EXPECT_EQ(value, "v");
    TQColorDialog dialog;
    dialog.Color = 7;
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.Color, 7u);
    ShowMessage("nobody hears this");
}

TEST(DialogSeam, ACancelledAnswerChangesNothing) {
    SetInputQueryRunner([](const std::string&, const std::string&, std::string& value) {
        // The runner writes before it refuses, which shows that it works on a copy and not on the
        // caller's string.
        value = "typed";
        return false;
    });
    SetColorDialogRunner([](uint32_t& colour) {
        colour = 1;
        return false;
    });
    std::string value = "v";
    EXPECT_FALSE(InputQuery("c", "p", value));
    EXPECT_EQ(value, "v");
    TQColorDialog dialog;
    dialog.Color = 7;
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.Color, 7u);

    SetInputQueryRunner([](const std::string& c, const std::string& p, std::string& value) {
        value = c + "|" + p + "|" + value;
        return true;
    });
    EXPECT_TRUE(InputQuery("c", "p", value));
    EXPECT_EQ(value, "c|p|v");
    // Runners stay installed beyond a test, so they are taken out again here.
    SetInputQueryRunner(nullptr);
    SetColorDialogRunner(nullptr);
}
