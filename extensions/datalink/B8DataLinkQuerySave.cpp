/*
 * Runs the save decision as a chain on one answer that starts as Yes: the question, the name
 * dialog, the check for losses and the save. A later step runs only while the answer is still Yes.
 * The host holds the project and does the writing; the dialog service only asks and reports.
 */
#include "extensions/datalink/B8DataLinkQuerySave.h"

#include "foundation/app/QAppControl.h"

TQMsgResult DataLinkQuerySave(TBNDataLinkProjectHost& host, bool askName, bool askQuestion, bool force,
                              bool allowCancel, TQDialogService* dialogs) {
    if (!askName && !force && !host.IsModified()) return TQMsgResult::Yes;
    if (!dialogs)
        if (TQAppControl* app = TQAppControl::AccessInstance(0)) dialogs = app->DialogService();
    host.SuspendStayOnTop(true);
    // The destructor ends the suspension on each return below, including the early one after
    // declined losses.
    struct Resume {
        TBNDataLinkProjectHost& Host;
        ~Resume() { Host.SuspendStayOnTop(false); }
    } resume{host};
    TQMsgResult answer = TQMsgResult::Yes;
    // AskProjectName may replace this name, and the loss check and the save then use the new one.
    std::string name = host.GetProjectFile();
    if (askQuestion)
        answer = dialogs ? dialogs->MessageBox("Save changes to " + name + "?", TQMsgKind::Confirmation,
                                               allowCancel ? TQMsgButtons::YesNoCancel : TQMsgButtons::YesNo)
                         : TQMsgResult::No;
    if (askName && answer == TQMsgResult::Yes && !host.AskProjectName(name)) answer = TQMsgResult::Cancel;
    if (answer == TQMsgResult::Yes && !host.AcceptSaveLosses(name))
        return allowCancel ? TQMsgResult::Cancel : TQMsgResult::No;
    if (answer == TQMsgResult::Yes && !host.SaveProject(name)) {
        if (dialogs)
            dialogs->MessageBox("Failed to to save workbook (" + name + ")", TQMsgKind::Error, TQMsgButtons::OK);
        // A caller that can stop (New, an import, a close that may be called
        // off) must not go on to drop changes that were meant to be kept.
        answer = allowCancel ? TQMsgResult::Cancel : TQMsgResult::No;
    }
    return answer;
}
