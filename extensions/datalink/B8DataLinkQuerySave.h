#pragma once
// Whether to save the data-link workbook: the question, the name and the
// save, in the order the window's Save, Save As, New and the program's end
// ask for them. The window supplies its project through the host below.
#include <string>

#include "foundation/app/QAppServices.h"

class TBNDataLinkProjectHost {
public:
    virtual ~TBNDataLinkProjectHost() = default;
    virtual bool IsModified() = 0;
    virtual std::string GetProjectFile() = 0;
    // Saves the workbook and its link file; false when that failed.
    virtual bool SaveProject(const std::string& fileName) = 0;
    // Before the save: whether to go on when the file would not keep all
    // the workbook holds (the user asked); true when it keeps all.
    virtual bool AcceptSaveLosses(const std::string& fileName) {
        (void)fileName;
        return true;
    }
    // The save dialog for a workbook name ("Data Link Workbooks|*.dlw" in
    // the project's folder); false when cancelled.
    virtual bool AskProjectName(std::string& fileName) = 0;
    // The window leaves the top while a question or a dialog is up, and
    // takes its setting again afterwards.
    virtual void SuspendStayOnTop(bool suspended) = 0;
};

// Answers Yes, No or Cancel. Unless a name is asked for or the save is
// forced, a workbook without changes answers Yes and nothing is saved. The
// question "Save changes to <project>?" offers Cancel only when allowed; a
// failed save shows "Failed to to save workbook (<name>)" and answers No, or
// Cancel where cancel is allowed (the caller must not go on to drop the
// changes). A save the user declines because the file would not keep all
// the workbook holds writes nothing and answers the same, without the error.
// Without a dialog service nothing can be asked: a question answers No.
TQMsgResult DataLinkQuerySave(TBNDataLinkProjectHost& host, bool askName, bool askQuestion, bool force,
                              bool allowCancel, TQDialogService* dialogs = nullptr);
