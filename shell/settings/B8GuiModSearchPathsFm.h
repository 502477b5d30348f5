#pragma once
// The "Modify Search Paths" dialog: the list of extra folders in which the
// file locator looks for map data. Messages and the open dialog go through
// the dialog service, so every path runs without a screen.
#include <functional>
#include <memory>
#include <string>

#include "foundation/base/QStrUtils.h"

class TQDialogService;

class TB8GuiModSearchPathsForm {
public:
    TB8GuiModSearchPathsForm();
    ~TB8GuiModSearchPathsForm();

    bool Modified = false;
    // The edit line.
    std::string PathText;

    // Folders are held trimmed with a trailing delimiter.
    int IndexOfPath(const std::string& Path) const;
    // -1 for a blank folder; the existing index for a listed one.
    int AddPath(const std::string& Path);
    void SetPaths(const TQStringList& Paths);
    const TQStringList& GetPaths() const { return Paths; }

    // The buttons and the list.
    void ListClicked(int Index);
    void BrowseClicked();
    void AddPathClicked();
    void RemovePathClicked();
    // Shows the dialog until "Close".
    void ShowModal();

    // Tests run the dialog with a script in place of a window.
    using TRunner = std::function<void(TB8GuiModSearchPathsForm&)>;
    static void SetRunner(TRunner Runner);

private:
    void Message(const std::string& Text);
    TQDialogService* Dialogs();
    TQStringList Paths;
    std::unique_ptr<TQDialogService> DialogService;
};
