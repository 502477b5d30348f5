// Saving the data-link workbook when asked: the question, the name, the
// save and its failure; and the question at the program's close step for a
// workbook with changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extensions/datalink/B8ControlerDatalink.h"
#include "extensions/datalink/tests/support/MemorySheet.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppControl.h"
#include "foundation/app/QAppServices.h"

using testsupport::TFakeDataLinkGUI;

namespace {

// Answers the window's message boxes from a script. Each box adds one entry to both lists, so the
// same index gives its text and its buttons, and index 0 is the first box shown.
struct TScriptedDialogs : TQDialogService {
    std::vector<std::string> Texts;
    std::vector<TQMsgButtons> Buttons;
    TQMsgResult Answer = TQMsgResult::Yes;
    TQMsgResult MessageBox(const std::string& text, TQMsgKind, TQMsgButtons buttons) override {
        Texts.push_back(text);
        Buttons.push_back(buttons);
        // A box with only OK is a notice, such as the one for a failed save, and must not receive
        // the answer meant for the question.
        return buttons == TQMsgButtons::OK ? TQMsgResult::OK : Answer;
    }
    // False is what a cancelled dialog returns, so these two never supply a colour or a file.
    bool ExecuteColorDialog(TQColorDialogState&) override { return false; }
    bool ExecuteOpenDialog(TQOpenDialogState&) override { return false; }
};

// Gives the answer as a word so that a failed comparison is readable. OK also covers values that
// are not listed.
const char* Name(TQMsgResult r) {
    switch (r) {
    case TQMsgResult::Yes: return "Yes";
    case TQMsgResult::No: return "No";
    case TQMsgResult::Cancel: return "Cancel";
    default: return "OK";
    }
}

} // namespace

// The log entries off top and on top must enclose any dialog or save, and on top must follow after
// a cancel or a failure too. An empty log shows that the call returned without asking or saving
// anything.
TEST(DataLinkQuerySave, AsksSavesOrLeavesAsItsArgumentsSay) {
    struct Row {
        const char* Case;
        std::string Project;
        bool Modified;
        // With AskName the save dialog supplies the name, and the workbook is saved even if
        // unchanged. AllowCancel adds Cancel to the question and also decides what a failed save
        // answers: Cancel when it is set, No when it is not.
        bool AskName, AskQuestion, Force, AllowCancel;
        TQMsgResult Answer;    // the question's answer
        std::string Chosen;    // the save dialog's answer ("" cancels)
        bool SaveSucceeds;
        const char* Result;
        std::vector<std::string> Texts;
        std::vector<std::string> Log;
    };
    const std::string q = "Save changes to /w/Book.dlw?";
    const Row rows[] = {
        {"Save, named, unchanged", "/w/Book.dlw", false, false, false, false, true, TQMsgResult::Yes, "", true, "Yes",
         {}, {}},
        {"Save, named, changed", "/w/Book.dlw", true, false, false, false, true, TQMsgResult::Yes, "", true, "Yes", {},
         {"off top", "save /w/Book.dlw", "on top"}},
        {"Save, unnamed, unchanged", "New Workbook", false, true, false, false, true, TQMsgResult::Yes, "/w/New.dlw",
         true, "Yes", {}, {"off top", "name New Workbook", "save /w/New.dlw", "on top"}},
        {"Save, unnamed, dialog cancelled", "New Workbook", true, true, false, false, true, TQMsgResult::Yes, "", true,
         "Cancel", {}, {"off top", "name New Workbook", "on top"}},
        {"Save As, forced", "/w/Book.dlw", false, true, false, true, true, TQMsgResult::Yes, "/w/Copy.dlw", true, "Yes",
         {}, {"off top", "name /w/Book.dlw", "save /w/Copy.dlw", "on top"}},
        {"question answered Yes", "/w/Book.dlw", true, false, true, false, false, TQMsgResult::Yes, "", true, "Yes",
         {q}, {"off top", "save /w/Book.dlw", "on top"}},
        {"question answered No", "/w/Book.dlw", true, false, true, false, false, TQMsgResult::No, "", true, "No", {q},
         {"off top", "on top"}},
        {"question unchanged, not forced", "/w/Book.dlw", false, false, true, false, true, TQMsgResult::Yes, "", true,
         "Yes", {}, {}},
        {"question cancelled", "/w/Book.dlw", true, false, true, true, true, TQMsgResult::Cancel, "", true, "Cancel",
         {q}, {"off top", "on top"}},
        {"failed save", "/w/Book.dlw", true, false, true, false, false, TQMsgResult::Yes, "", false, "No",
         {q, "Failed to to save workbook (/w/Book.dlw)"}, {"off top", "save /w/Book.dlw", "on top"}},
        {"failed save under a chosen name", "New Workbook", true, true, false, false, true, TQMsgResult::Yes,
         "/w/New.dlw", false, "Cancel", {"Failed to to save workbook (/w/New.dlw)"},
         {"off top", "name New Workbook", "save /w/New.dlw", "on top"}},
        // A caller that can stop does not go on to drop the changes.
        {"failed save, cancel allowed", "/w/Book.dlw", true, false, true, false, true, TQMsgResult::Yes, "", false,
         "Cancel", {q, "Failed to to save workbook (/w/Book.dlw)"}, {"off top", "save /w/Book.dlw", "on top"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        // A new window and new dialogs for each row, so the log and the lists start empty.
        TFakeDataLinkGUI w;
        TScriptedDialogs dialogs;
        dialogs.Answer = row.Answer;
        w.Dialogs = &dialogs;
        w.Project = row.Project;
        w.Modified = row.Modified;
        w.ChosenName = row.Chosen;
        w.SaveSucceeds = row.SaveSucceeds;
        // Compares the characters, since both sides are C strings and == would compare pointers.
        EXPECT_STREQ(Name(w.QuerySave(row.AskName, row.AskQuestion, row.Force, row.AllowCancel)), row.Result);
        EXPECT_EQ(dialogs.Texts, row.Texts);
        EXPECT_EQ(w.Log, row.Log);
        // The first box is the question only when one was requested; otherwise it can be the
        // notice of a failed save, which has just OK. Unchanged workbooks show no box at all,
        // hence the check for an empty list.
        if (row.AskQuestion && !dialogs.Buttons.empty()) {
            EXPECT_EQ(dialogs.Buttons[0], row.AllowCancel ? TQMsgButtons::YesNoCancel : TQMsgButtons::YesNo);
        }
    }
}

// Each row goes through a whole life of the controller: install, perhaps make a window, close,
// remove, close again, release.
TEST(DataLinkQuerySave, TheCloseStepAsksOnlyForAWorkbookWithChanges) {
    TB8ControlerDatalink::WindowFactory() = [] { return std::make_unique<TFakeDataLinkGUI>(); };
    struct Row {
        const char* Case;
        // False leaves GetWindow uncalled, so the closing message finds a controller without a
        // window.
        bool Made;
        bool Modified;
        std::string Project;
        TQMsgResult Answer;
        std::vector<std::string> Texts;
        std::vector<std::string> Log;
    };
    const Row rows[] = {
        {"no window", false, false, "", TQMsgResult::Yes, {}, {}},
        {"unchanged", true, false, "/w/Book.dlw", TQMsgResult::Yes, {}, {}},
        {"unchanged, unnamed", true, false, "New Workbook", TQMsgResult::Yes, {}, {}},
        {"changed, saved", true, true, "/w/Book.dlw", TQMsgResult::Yes, {"Save changes to /w/Book.dlw?"},
         {"off top", "save /w/Book.dlw", "on top"}},
        {"changed, not saved", true, true, "/w/Book.dlw", TQMsgResult::No, {"Save changes to /w/Book.dlw?"},
         {"off top", "on top"}},
        // An unnamed workbook asks for its name after the question.
        {"changed, unnamed", true, true, "New Workbook", TQMsgResult::Yes, {"Save changes to New Workbook?"},
         {"off top", "name New Workbook", "save /w/Chosen.dlw", "on top"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        TB8ControlerDatalink* c = TB8ControlerDatalink::Instance();
        // Connects the controller to the closing message; the second post below shows that nothing
        // is asked once this is undone.
        c->InstallActions();
        TScriptedDialogs dialogs;
        dialogs.Answer = row.Answer;
        TFakeDataLinkGUI* w = nullptr;
        if (row.Made) {
            w = static_cast<TFakeDataLinkGUI*>(c->GetWindow());
            w->Dialogs = &dialogs;
            w->Project = row.Project;
            w->Modified = row.Modified;
            w->ChosenName = "/w/Chosen.dlw";
        }
        // The message must be handled before Post returns, because the texts and the log are
        // compared at once.
        TB8ControlerMsg::Instance()->Post(nullptr, TB8MsgSet{msgAppClosing});
        EXPECT_EQ(dialogs.Texts, row.Texts);
        if (w) {
            EXPECT_EQ(w->Log, row.Log);
            if (!dialogs.Buttons.empty()) {
                // The close step offers no Cancel; stopping the program is left to QueryClose,
                // which the next test covers.
                EXPECT_EQ(dialogs.Buttons[0], TQMsgButtons::YesNo);
            }
        }
        // After the feature is removed the close step asks nothing.
        c->RemoveActions();
        dialogs.Texts.clear();
        // Marked as changed once more, because an unchanged workbook would raise no question
        // anyway and the silence would prove nothing.
        if (w) w->Modified = true;
        TB8ControlerMsg::Instance()->Post(nullptr, TB8MsgSet{msgAppClosing});
        EXPECT_TRUE(dialogs.Texts.empty());
        // Released in each round, so no window passes to the next row; the row without a window
        // depends on this if rows are reordered.
        TB8ControlerDatalink::ReleaseInstance();
    }
    TB8ControlerDatalink::WindowFactory() = nullptr;
}

// Quitting with changes asks before the program closes, with Cancel, which
// keeps the program and the book as they are; the close step that follows
// a Yes or a No asks nothing more.
TEST(DataLinkQuerySave, QuittingWithChangesOffersCancel) {
    TQAppControl* app = TQAppControl::Instance();
    TB8ControlerDatalink::WindowFactory() = [] { return std::make_unique<TFakeDataLinkGUI>(); };
    const std::string q = "Save changes to /w/Book.dlw?";
    const struct {
        const char* Case;
        bool Modified;
        // The unchanged row is scripted with Cancel on purpose: that the program still closes
        // shows the question was not asked.
        TQMsgResult Answer;
        bool Closes;
        std::vector<std::string> Texts;
        std::vector<std::string> Log;
    } rows[] = {
        {"unchanged", false, TQMsgResult::Cancel, true, {}, {}},
        {"cancelled", true, TQMsgResult::Cancel, false, {q}, {"off top", "on top"}},
        {"not saved", true, TQMsgResult::No, true, {q}, {"off top", "on top"}},
        {"saved", true, TQMsgResult::Yes, true, {q}, {"off top", "save /w/Book.dlw", "on top"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        TB8ControlerDatalink* c = TB8ControlerDatalink::Instance();
        c->InstallActions();
        TScriptedDialogs dialogs;
        dialogs.Answer = row.Answer;
        auto* w = static_cast<TFakeDataLinkGUI*>(c->GetWindow());
        w->Dialogs = &dialogs;
        w->Project = "/w/Book.dlw";
        w->Modified = row.Modified;
        EXPECT_EQ(app->QueryClose(), row.Closes);
        // The closing message follows only when QueryClose agreed. A single question in Texts
        // after both steps shows that the first answer still holds; after a No the changes were
        // not saved, and yet the close step must not ask about them again.
        if (row.Closes) TB8ControlerMsg::Instance()->Post(nullptr, TB8MsgSet{msgAppClosing});
        EXPECT_EQ(dialogs.Texts, row.Texts);
        EXPECT_EQ(w->Log, row.Log);
        if (!dialogs.Buttons.empty()) {
            EXPECT_EQ(dialogs.Buttons[0], TQMsgButtons::YesNoCancel);
        }
        // Cancel must leave the changes marked as unsaved, so that the next attempt to quit asks
        // again.
        if (!row.Closes) {
            EXPECT_TRUE(w->Modified);
        }
        // Removed, the feature asks nothing at a close.
        c->RemoveActions();
        dialogs.Texts.clear();
        // In the cancelled row the scripted answer is still Cancel, so a question here would make
        // QueryClose return false as well as leave a text.
        w->Modified = true;
        EXPECT_TRUE(app->QueryClose());
        EXPECT_TRUE(dialogs.Texts.empty());
        TB8ControlerDatalink::ReleaseInstance();
    }
    TB8ControlerDatalink::WindowFactory() = nullptr;
    // Comes last, after the controller of each row has removed its actions and been released.
    TQAppControl::ReleaseInstance();
}
