/*
 * Registers the main map's cursors through the cursor manager and compares each with an image
 * drawn afresh from the same resource name.
 */
#include "shell/mainwindow/B8CursorManager.h"

#include <gtest/gtest.h>

#include "display/view/B8ControlerMainMapInteractor.h"
#include "display/view/B8ControlerRuler.h"
#include "display/view/B8ManagerMapInteractionBasicExt.h"
#include "display/view/B8ModeCursors.h"
#include "platform/gui/Cursors.h"

// Each cursor of the main map's list is in the screen's cursor table under
// its number, as drawn, with its hot spot.
TEST(B8CursorManager, RegistersTheMainMapsCursors) {
    TB8ControlerMainMapInteractor* holder = TB8ControlerMainMapInteractor::Instance();
    holder->SetManagerClass<TB8ManagerMapInteractionBasicExt>();
    TQCursorManager* cursors = TQCursorManager::AccessInstance(1, &TB8CursorManager::New);
    // The cast proves that the instance is a TB8CursorManager and not one made earlier by another
    // factory.
    ASSERT_NE(dynamic_cast<TB8CursorManager*>(cursors), nullptr);
    cursors->RegisterCursors();
    // An empty list would let the loop pass without comparing anything.
    ASSERT_GT(holder->GetCursorCount(), 0);
    for (int32_t i = 0; i < holder->GetCursorCount(); ++i) {
        std::string name;
        holder->GetCursorResourceName(i, name);
        platform::TCursorImage drawn;
        ASSERT_TRUE(DrawMapModeCursor(name, drawn)) << name;
        const platform::TCursorImage* shown = platform::ScreenCursorImage(holder->GetCursorNumber(i));
        ASSERT_NE(shown, nullptr) << name;
        EXPECT_EQ(shown->Pixels, drawn.Pixels) << name;
        EXPECT_EQ(shown->HotSpot, drawn.HotSpot) << name;
    }
    // These instances outlive the test body, so they are released here to keep their state from
    // later tests.
    TQCursorManager::ReleaseInstance();
    TB8ControlerMainMapInteractor::ReleaseInstance();
    TB8ControlerRuler::ReleaseInstance();
}
