// The print surface (a copy of the render queue drawn with the screen's
// scale gates) and the printing controller: the "Print..." command, the
// dialog and what a print takes from the screen.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>

#include "display/render/tests/support/RenderTestItems.h"
#include "display/render/B8ControlerRenderData.h"
#include "display/view/QMOBaseMapper.h"
#include "foundation/app/QAppServices.h"
#include "foundation/app/QDialogs.h"
#include "foundation/base/QSError.h"
#include "foundation/objects/QItemStream.h"
#include "output/B8OutputInstall.h"
#include "output/print/B8ControlerPrinting.h"
#include "output/print/B8GuiMapPrintFm.h"
#include "output/print/B8GuiPrintSettingsView.h"
#include "output/print/B8ManagerMapPrint.h"
#include "output/print/B8ManagerMapPrintSettings.h"
#include "output/print/B8RenderSurfacePrint.h"
#include "output/print/tests/support/RecordingPrinter.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gui/EventErrors.h"
#include "shell/actions/B8ControlerActionBase.h"
#include "shell/actions/QActionControler.h"

namespace {

// Gives null both when nothing has the name and when the item found is not a TTestRenderElement,
// so a caller that dereferences the result at once relies on the queue holding that element.
TTestRenderElement* FindElement(TQC* tree, const std::string& name)
{
    return dynamic_cast<TTestRenderElement*>(tree->FindChildByName(name, true, 0, true, false));
}

} // namespace

TEST(PrintSurface, CopiesTheQueueAndDrawsWhatTheScreenShows)
{
    TestQueue live;
    live.Queue->SetBackgroundColor(0x00AA00);
    TTestRenderFolder* shown = live.AddFolder(nullptr, "Shown");
    live.AddElement(shown, "Roads");
    TTestRenderElement* far = live.AddElement(shown, "Far only");
    far->SetShowScale(0.5f); // on screen only when zoomed in past 0.5 pixels per decimetre
    TTestRenderFolder* off = live.AddFolder(nullptr, "Off");
    live.AddElement(off, "Hidden by its folder");
    off->SetShow(false);

    TB8RenderSurfacePrint surface;
    // Before anything is cloned the surface has a background of its own; the clone below must
    // replace it with the live queue's 0x00AA00.
    EXPECT_EQ(surface.GetBackgroundColor(), 0x800000);
    surface.CloneRenderQueue(live.Queue.get());
    ASSERT_NE(surface.QueueCopy(), nullptr);
    // Class objects are compared by address, so the copy has to be of the live queue's own class
    // and not of a base class.
    EXPECT_EQ(&surface.QueueCopy()->ClassType(), &TTestRenderQueue::StaticClass());
    {
        // The same records, byte for byte, but for the session IDs ("U")
        // the copy's items were given.
        const std::vector<uint8_t> a = PackItem(surface.QueueCopy(), false, true);
        const std::vector<uint8_t> b = PackItem(live.Queue.get(), false, true);
        // The loop below indexes both records with one counter, so unequal lengths have to stop
        // the test here.
        ASSERT_EQ(a.size(), b.size());
        int differences = 0, outsideIDs = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i] == b[i])
                continue;
            ++differences;
            bool inID = false;
            // A differing byte counts as part of an ID when a 'U' followed by a 2 starts 4 to 8
            // bytes before it: with the 'U' at offset 100, bytes 104 to 108 may differ. The test
            // back <= i keeps the unsigned index from wrapping below zero near the start of the
            // record.
            for (size_t back = 4; back <= 8 && back <= i; ++back)
                inID = inID || (a[i - back] == 'U' && a[i - back + 1] == 2);
            // Only differences outside an ID fail the test; the total is kept just for the failure
            // message.
            outsideIDs += !inID;
        }
        EXPECT_EQ(outsideIDs, 0) << differences;
    }
    EXPECT_EQ(surface.GetBackgroundColor(), 0x00AA00);

    // Whatever the print scale, the screen's scale decides.
    for (double printScale : {0.01, 1.0, 100.0}) {
        TQC* copy = surface.QueueCopy();
        // The same copy is drawn for every print scale, so the counts of the previous pass are
        // cleared first.
        for (const char* name : {"Roads", "Far only", "Hidden by its folder"})
            FindElement(copy, name)->RenderCalls = 0;
        // 0.1 is below the 0.5 set on "Far only", so that element must stay undrawn. At a print
        // scale of 1 or 100 it would be drawn if the paint structure's scale were the one
        // consulted.
        surface.ScaleRatio = 0.1;
        platform::TBitmap32 bitmap(20, 20);
        TQMOPaintStruc ps;
        InitMapObjectPaintStruct(ps, &bitmap.Canvas(), {0, 0, 20, 20}, {0, 200, 200, 0}, printScale, false, &bitmap);
        int overlays = 0;
        surface.PaintOverlays = [&](TQMOPaintStruc&) { ++overlays; };
        // Without overlays the PaintOverlays callback must not run; the second Render asks for
        // them and must run it once.
        surface.Render(ps, false);
        EXPECT_EQ(FindElement(copy, "Roads")->RenderCalls, 1) << printScale;
        EXPECT_EQ(FindElement(copy, "Far only")->RenderCalls, 0) << printScale;
        EXPECT_EQ(FindElement(copy, "Hidden by its folder")->RenderCalls, 0) << printScale;
        EXPECT_EQ(overlays, 0);
        // 0.6 is past the 0.5 limit, so the element appears even at a print scale of 0.01. An
        // element in a hidden folder stays out at either ratio.
        surface.ScaleRatio = 0.6;
        surface.Render(ps, true);
        // The counts are not cleared between the two renders: this 1 comes from the second alone,
        // as the first left it at 0.
        EXPECT_EQ(FindElement(copy, "Far only")->RenderCalls, 1) << printScale;
        EXPECT_EQ(FindElement(copy, "Hidden by its folder")->RenderCalls, 0) << printScale;
        EXPECT_EQ(overlays, 1);
        // Cleared to the queue's background first.
        EXPECT_EQ(platform::ColorFrom32(bitmap.Pixel(5, 5)), 0x00AA00);
        // Each lock that drawing takes on the bitmap has to be given back by the time Render
        // returns.
        EXPECT_EQ(bitmap.LockCount(), 0);
    }
    // Cloning from null drops the copy held so far and leaves the surface without a queue.
    surface.CloneRenderQueue(nullptr);
    EXPECT_EQ(surface.QueueCopy(), nullptr);
}

class PrintingControler : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The runner captures the fixture, so TearDown has to take it out again before the fixture
        // is destroyed.
        SetShowMessageRunner([this](const std::string& m) { messages.push_back(m); });
        TB8ControlerActionBase::AccessInstance(1)->Install(actions, actions.Actions());
    }
    void TearDown() override
    {
        // The printing controller is released first, while the action base and the action list its
        // command was added to still exist.
        TB8ControlerPrinting::ReleaseInstance();
        TB8ControlerActionBase::ReleaseInstance();
        SetShowMessageRunner(nullptr);
        // The access function is registered program-wide by InstallOutputServices; clearing it
        // keeps one test's registration from reaching the next.
        SetFeatureAccess(TB8Feature::Printing, nullptr);
    }
    QAction* FindAction(const std::string& caption)
    {
        // A linear search for the exact caption; null means that no such action is installed,
        // which the tests also use to check removal.
        for (int i = 0; i < actions.Actions().Count(); ++i)
            if (actions.Actions().Action(i)->text().toStdString() == caption)
                return actions.Actions().Action(i);
        return nullptr;
    }
    RecordingPrinter printer;
    TQActionControler actions;
    std::vector<std::string> messages;
};

TEST_F(PrintingControler, InstalledThroughItsAccessFunction)
{
    // This step only makes the access function known; the controller and its action are expected
    // after InstallFeatureControlers.
    InstallOutputServices();
    ASSERT_NE(GetFeatureAccess(TB8Feature::Printing), nullptr);
    InstallFeatureControlers();
    // 0 asks for the existing instance without creating one, which is why the same call gives null
    // after the removal below.
    TB8ControlerPrinting* controler = TB8ControlerPrinting::AccessInstance(0);
    ASSERT_NE(controler, nullptr);
    QAction* print = FindAction("Print...");
    ASSERT_NE(print, nullptr);
    // The action found by its caption and the one the controller holds must be one object, not two
    // with the same text.
    EXPECT_EQ(print, controler->PrintAction());
    EXPECT_EQ(print->shortcut().toString(QKeySequence::PortableText).toStdString(), "Ctrl+P");
    RemoveFeatureControlers();
    EXPECT_EQ(TB8ControlerPrinting::AccessInstance(0), nullptr);
    EXPECT_EQ(FindAction("Print..."), nullptr);
    EXPECT_THROW(TB8ControlerPrinting::AccessInstance(3), EQSError);
}

TEST_F(PrintingControler, NoPrinterShowsTheMessage)
{
    printer.Names.clear();
    printer.Index = -1;
    TB8ControlerPrinting* controler = TB8ControlerPrinting::Instance();
    int shown = 0;
    // The dialog would answer 1, for OK, so the result 2 below can't have come from it; the comma
    // expression counts the run before giving the answer.
    controler->RunDialog = [&](TB8MapPrintForm&) { return ++shown, 1; };
    EXPECT_EQ(controler->ShowPrintDialog({0, 1000, 2000, 0}), 2);
    EXPECT_EQ(shown, 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Failed to detect a default printer. Please install a printer and try again");
    EXPECT_EQ(printer.Begun, 0);

    // With the window layer's dialogs: an error box, not an information one.
    struct Dialogs : TQDialogService {
        // The list is held by pointer because the factory below makes a new service at each
        // request, while the list has to outlive them all.
        std::vector<std::pair<std::string, TQMsgKind>>* asked;
        explicit Dialogs(std::vector<std::pair<std::string, TQMsgKind>>* a) : asked(a) {}
        TQMsgResult MessageBox(const std::string& text, TQMsgKind kind, TQMsgButtons) override
        {
            asked->emplace_back(text, kind);
            return TQMsgResult::OK;
        }
        bool ExecuteColorDialog(TQColorDialogState&) override { return false; }
        bool ExecuteOpenDialog(TQOpenDialogState&) override { return false; }
    };
    std::vector<std::pair<std::string, TQMsgKind>> asked;
    // The installed forms are copied so that only the dialog service is replaced and the rest can
    // be put back unchanged.
    const TQAppForms kept = AppForms();
    TQAppForms forms = kept;
    forms.DialogService = [&asked] { return std::make_unique<Dialogs>(&asked); };
    InstallAppForms(forms);
    const int result = controler->ShowPrintDialog({0, 1000, 2000, 0});
    // Put back before the checks: an ASSERT that fails returns from the test, and the replaced
    // factory refers to a local list.
    InstallAppForms(kept);
    EXPECT_EQ(result, 2);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, messages[0]);
    EXPECT_EQ(asked[0].second, TQMsgKind::Error);
    // Still the one message of the first attempt: with a dialog service present the plain message
    // runner is not used as well.
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(PrintingControler, DialogKeepsTitleAndOptionsWhenReopened)
{
    TB8ControlerPrinting* controler = TB8ControlerPrinting::Instance();
    int runs = 0;
    controler->RunDialog = [&](TB8MapPrintForm& form) {
        ++runs;
        // Only the first run changes anything, so what is found after the second has survived a
        // cancel and a reopening.
        if (runs == 1) {
            form.TitleEdit()->setText("Tongariro");
            form.PrintManager()->Settings().FindRow("Draft")->MouseUp(8, 7, {0, 0, 100, 15}, nullptr);
        }
        return 2; // Cancel
    };
    EXPECT_EQ(controler->ShowPrintDialog({0, 1000, 2000, 0}), 2);
    EXPECT_EQ(controler->ShowPrintDialog({0, 1000, 2000, 0}), 2);
    EXPECT_EQ(runs, 2);
    TB8MapPrintForm* form = controler->Dialog();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->TitleEdit()->text().toStdString(), "Tongariro");
    EXPECT_EQ(controler->Manager()->Settings().GetMapTitle(), "Tongariro");
    EXPECT_EQ(controler->Manager()->Settings().GetPrintQuality(), 0);
    // The view shows the manager's own settings object, so a click in the dialog acts directly on
    // what a print reads.
    EXPECT_EQ(form->SettingsView()->Items(), &controler->Manager()->Settings());
    // Cancel leaves the surface's copy of an earlier print alone.
    // What the copy holds is checked, not its address: a freed copy's
    // address may well be handed to the next one.
    TestQueue earlier;
    earlier.AddElement(earlier.Queue.get(), "Earlier print");
    controler->Surface()->CloneRenderQueue(earlier.Queue.get());
    // False both when the surface has no copy and when the copy lacks the named element.
    const auto holds = [&](const std::string& name) {
        TQC* copy = controler->Surface()->QueueCopy();
        return copy != nullptr && FindElement(copy, name) != nullptr;
    };
    ASSERT_TRUE(holds("Earlier print"));
    controler->ExecutePrint(); // no main map: nothing
    EXPECT_EQ(runs, 2);
    TQMOBaseMapper map;
    map.SetSize(400, 300);
    // The rectangle is left, top, right, bottom with y upwards: 40000 units wide and 30000 high,
    // the same 4:3 shape as the 400 x 300 map.
    map.SetViewRect({0, 30000, 40000, 0}, false, false);
    controler->MainMap = [&] { return &map; };
    controler->ExecutePrint();
    // With a map the dialog does come up, still answering Cancel; the queue may be cloned only
    // after OK, so the earlier copy stays.
    EXPECT_EQ(runs, 3);
    EXPECT_TRUE(holds("Earlier print"));
    EXPECT_EQ(printer.Begun, 0);

    // OK prints the live queue at the screen's scale.
    TestQueue live;
    live.AddElement(live.Queue.get(), "Roads");
    // The render queue belongs to a shared controller and the test's queue is local, so the old
    // pointer is put back directly after the print.
    TQCRenderQueueBase* saved = TB8ControlerRenderData::Instance()->RenderQueue;
    TB8ControlerRenderData::Instance()->RenderQueue = live.Queue.get();
    controler->RunDialog = [](TB8MapPrintForm&) { return 1; };
    controler->ExecutePrint();
    TB8ControlerRenderData::Instance()->RenderQueue = saved;
    EXPECT_TRUE(holds("Roads"));
    EXPECT_FALSE(holds("Earlier print"));
    // 400 pixels over 40000 units gives 0.01, the ratio the surface's scale gates then use.
    EXPECT_DOUBLE_EQ(controler->Surface()->ScaleRatio, map.Width() / 40000.0);
    EXPECT_EQ(printer.Begun, 1);
    // The document's name is fixed; the title "Tongariro" typed in the dialog does not become the
    // name of the print job.
    EXPECT_EQ(printer.TitleAtBegin, "Brakon Map");
    EXPECT_FALSE(printer.Images.empty());
}

// What printing raises is shown through the program's error path: nothing
// leaves the "Print..." action's handler.
TEST_F(PrintingControler, WhatPrintingRaisesIsShownNotPassedOn)
{
    TB8ControlerPrinting* controler = TB8ControlerPrinting::Instance();
    // The test enters through the action's handler, so the action has to be installed before it
    // can be triggered.
    controler->InstallActions();
    ASSERT_NE(controler->PrintAction(), nullptr);
    TQMOBaseMapper map;
    map.SetSize(400, 300);
    map.SetViewRect({0, 30000, 40000, 0}, false, false);
    controler->MainMap = [&] { return &map; };
    controler->RunDialog = [](TB8MapPrintForm&) { return 1; };
    TestQueue live;
    live.AddElement(live.Queue.get(), "Roads");
    TQCRenderQueueBase* saved = TB8ControlerRenderData::Instance()->RenderQueue;
    TB8ControlerRenderData::Instance()->RenderQueue = live.Queue.get();
    std::vector<std::string> shown;
    // The handler writes to a local list, so it is cleared again right after the trigger.
    platform::SetEventErrorHandler([&](const std::string& m) { shown.push_back(m); });
    printer.ThrowAtBegin = true;
    // trigger() runs the handler before it returns, so an exception escaping from the handler
    // would surface in this statement.
    EXPECT_NO_THROW(controler->PrintAction()->trigger());
    platform::SetEventErrorHandler({});
    TB8ControlerRenderData::Instance()->RenderQueue = saved;
    EXPECT_EQ(shown, std::vector<std::string>{"the printer went away"});
    // The failed begin is still counted: the error came from the printer itself, after the dialog
    // and the rendering, and not from an earlier step.
    EXPECT_EQ(printer.Begun, 1);
}
